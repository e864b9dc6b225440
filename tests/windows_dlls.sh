# Sourced by the tests of the Windows packages. expect_windows_dlls_only FOLDER: tunelist.exe,
# tunehdr.exe and tunecheck.exe in FOLDER import DLLs of Windows itself only (a runtime DLL of
# the compiler would have to lie beside the program). Needs a fail function.
expect_windows_dlls_only() {
  local folder=$1 program dlls others
  for program in tunelist tunehdr tunecheck; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$folder/$program.exe" | sed -n 's/^\tDLL Name: //p')
    [ -n "$dlls" ] || fail "$program.exe imports no DLL at all: not a program objdump can read"
    others=$(printf '%s\n' "$dlls" |
      grep -Eiv '^(kernel32|msvcrt|ucrtbase|advapi32|user32|shell32|ws2_32|ntdll|api-ms-win-[a-z0-9-]+)\.dll$' ||
      true)
    [ -z "$others" ] ||
      fail "$program.exe needs DLLs that Windows does not have: $(printf '%s\n' "$others" | tr '\n' ' ')"
    echo "$program.exe needs only Windows' own DLLs: $(printf '%s\n' "$dlls" | tr '\n' ' ')"
  done
}
