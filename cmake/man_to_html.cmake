# Writes a manual page as HTML, for systems without man:
#   cmake -DMANDOC=<mandoc> -DPAGE=<page.1> -DHTML=<page.html> -P man_to_html.cmake
# A reference such as tunehdr(1) becomes a link to tunehdr.html beside it. The page is written
# to a file of its own first, so that a failing mandoc leaves no half-written page behind.
cmake_path(GET HTML PARENT_PATH folder)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${MANDOC}" -Thtml -Oman=%N.html "${PAGE}"
  OUTPUT_FILE "${HTML}.new"
  COMMAND_ERROR_IS_FATAL ANY)
file(RENAME "${HTML}.new" "${HTML}")
