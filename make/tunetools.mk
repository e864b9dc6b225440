# Rules for a GNU Make project that builds its song list and mus_def.h with tunetools.
#
#   include <prefix>/share/tunetools/tunetools.mk
#   $(eval $(call tunetools_song_list,build/tunebank.ini,songs/game.def,renumber))
#   $(eval $(call tunetools_song_header,build/include/mus_def.h,build/tunebank.ini))
#   build/game: main.c build/include/mus_def.h
#
# tunetools_song_list(SONG_LIST, DEF[, WORDS])
#   Assembles SONG_LIST from the definition list DEF with tunelist, run in DEF's folder, where
#   the include lines' fragments are looked for. tunecheck runs first in the same rule: its
#   errors stop the build with the places they name, its warnings are shown. It also writes
#   SONG_LIST.d, which Make includes, so that SONG_LIST is made again when DEF, a fragment it
#   includes or the tools change; a newly included fragment counts from the next run on.
#   WORDS: renumber (tunelist's third word), werror (warnings stop the build too), no-check
#   (tunecheck only learns the fragments).
#
# tunetools_song_header(HEADER, SONG_LIST)
#   Writes HEADER, a file named mus_def.h, from SONG_LIST with tunehdr.
#
# Each rule's work is marked by a stamp beside its file (SONG_LIST.stamp, HEADER.stamp), and the
# file itself is replaced only where its bytes change: a fragment touched but not changed, or a
# comment edited, runs tunelist, yet leaves mus_def.h and everything built from it alone.
#
# Both tools publish their output whole or leave the old one; tunelist's "include" lines show only
# when it fails. The tools are the ones installed beside this file (<prefix>/bin); set TUNELIST,
# TUNEHDR and TUNECHECK, or TUNETOOLS_BIN, to run others. TUNETOOLS_Q= shows the commands.
#
# Names: a folder name may hold a quote, and the tools' folder (TUNETOOLS_BIN, TUNELIST, ...) a
# space. Make splits its own names at spaces and reads ';' and ':' as syntax: the song list, the
# definition list, the header and the folder Make runs in must hold none of them, or the rules
# stop with an error that says so. (Nor may the tools' folder hold ';' or ':'.)

tunetools_mk_dir := $(dir $(lastword $(MAKEFILE_LIST)))
TUNETOOLS_BIN ?= $(abspath $(tunetools_mk_dir)../../bin)
TUNELIST ?= $(TUNETOOLS_BIN)/tunelist
TUNEHDR ?= $(TUNETOOLS_BIN)/tunehdr
TUNECHECK ?= $(TUNETOOLS_BIN)/tunecheck
TUNETOOLS_Q ?= @

# Puts the new file $(1) in the place of $(2) only where their bytes differ, so that an unchanged
# song list or header keeps its time stamp and nothing made from it is made again.
tunetools_publish = { cmp -s $(call tunetools_sh,$(1)) $(call tunetools_sh,$(2)) && \
  rm -f $(call tunetools_sh,$(1)); } || mv -f $(call tunetools_sh,$(1)) $(call tunetools_sh,$(2))

tunetools_nothing :=
tunetools_space := $(tunetools_nothing) $(tunetools_nothing)
# A name quoted for the shell: in single quotes, each quote of its own written as '\''.
tunetools_sh = '$(subst ','\'',$(1))'
# A name as a prerequisite: each space behind a backslash.
tunetools_pre = $(subst $(tunetools_space),\$(tunetools_space),$(1))
# Stops where a name holds what Make reads as syntax in a target or a prerequisite: a space, ';'
# or ':'. The folder Make runs in may hold ':' (a Windows drive letter); the tools' names may hold
# spaces, which the rules escape.
tunetools_stop = $(error tunetools.mk: $(1) '$(2)' holds $(3), which Make reads as syntax in a \
  name: move or rename it)
tunetools_name_ok = $(if $(or $(word 2,$(2)),$(findstring ;,$(2)),$(findstring :,$(2))),$(call \
  tunetools_stop,$(1),$(2),a space$(tunetools_comma) ';' or ':'))
tunetools_folder_ok = $(if $(or $(word 2,$(2)),$(findstring ;,$(2))),$(call \
  tunetools_stop,$(1),$(2),a space or ';'))
tunetools_tool_ok = $(if $(or $(findstring ;,$(2)),$(findstring :,$(2))),$(call \
  tunetools_stop,$(1),$(2),';' or ':'))
tunetools_comma := ,

define tunetools_song_list
$$(call tunetools_name_ok,the song list,$(1))
$$(call tunetools_name_ok,the definition list,$(2))
$$(call tunetools_folder_ok,the folder Make runs in,$$(CURDIR))
$$(call tunetools_tool_ok,tunelist,$$(TUNELIST))
$$(call tunetools_tool_ok,tunecheck,$$(TUNECHECK))
$(1): $(1).stamp ;
$(1).stamp: $(2) $$(call tunetools_pre,$$(TUNELIST)) $$(call tunetools_pre,$$(TUNECHECK))
	@echo "  SONGS   $(1)"
	$$(TUNETOOLS_Q)mkdir -p $$(call tunetools_sh,$$(dir $$(abspath $(1))))
	$$(TUNETOOLS_Q)cd $$(call tunetools_sh,$$(dir $$(abspath $(2)))) && $$(call tunetools_sh,$$(TUNECHECK)) \
	  $$(if $$(filter renumber,$(3)),--renumber) $$(if $$(filter werror,$(3)),--werror) \
	  --depfile $$(call tunetools_sh,$$(abspath $(1)).d) --target $$(call tunetools_sh,$(1).stamp) --phony \
	  $$(call tunetools_sh,$$(abspath $(2))) $$(if $$(filter no-check,$(3)),> /dev/null 2>&1 || true)
	$$(TUNETOOLS_Q)cd $$(call tunetools_sh,$$(dir $$(abspath $(2)))) && $$(call tunetools_sh,$$(TUNELIST)) \
	  $$(call tunetools_sh,$$(abspath $(2))) $$(call tunetools_sh,$$(abspath $(1)).new) \
	  $$(if $$(filter renumber,$(3)),renumber) > $$(call tunetools_sh,$$(abspath $(1)).log) 2>&1 || \
	  { cat $$(call tunetools_sh,$$(abspath $(1)).log); rm -f $$(call tunetools_sh,$$(abspath $(1)).log); exit 1; }
	$$(TUNETOOLS_Q)rm -f $$(call tunetools_sh,$$(abspath $(1)).log)
	$$(TUNETOOLS_Q)$$(call tunetools_publish,$$(abspath $(1)).new,$$(abspath $(1)))
	$$(TUNETOOLS_Q)touch $$(call tunetools_sh,$(1).stamp)
-include $(1).d
endef

define tunetools_song_header
$$(call tunetools_name_ok,the header,$(1))
$$(call tunetools_tool_ok,tunehdr,$$(TUNEHDR))
$(1): $(1).stamp ;
$(1).stamp: $(2) $$(call tunetools_pre,$$(TUNEHDR))
	@echo "  HEADER  $(1)"
	$$(TUNETOOLS_Q)mkdir -p $$(call tunetools_sh,$$(dir $$(abspath $(1))).tunetools-header)
	$$(TUNETOOLS_Q)cd $$(call tunetools_sh,$$(dir $$(abspath $(1))).tunetools-header) && \
	  $$(call tunetools_sh,$$(TUNEHDR)) $$(call tunetools_sh,$$(abspath $(2)))
	$$(TUNETOOLS_Q)$$(call tunetools_publish,$$(dir $$(abspath $(1))).tunetools-header/mus_def.h,$$(abspath $(1)))
	$$(TUNETOOLS_Q)touch $$(call tunetools_sh,$(1).stamp)
endef
