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
# Both tools publish their output whole or leave the old one; tunelist's "include" lines show only
# when it fails. The tools are the ones installed beside this file (<prefix>/bin); set TUNELIST,
# TUNEHDR and TUNECHECK, or TUNETOOLS_BIN, to run others. TUNETOOLS_Q= shows the commands.

tunetools_mk_dir := $(dir $(lastword $(MAKEFILE_LIST)))
TUNETOOLS_BIN ?= $(abspath $(tunetools_mk_dir)../../bin)
TUNELIST ?= $(TUNETOOLS_BIN)/tunelist
TUNEHDR ?= $(TUNETOOLS_BIN)/tunehdr
TUNECHECK ?= $(TUNETOOLS_BIN)/tunecheck
TUNETOOLS_Q ?= @

define tunetools_song_list
$(1): $(2) $$(TUNELIST) $$(TUNECHECK)
	@echo "  SONGS   $(1)"
	$$(TUNETOOLS_Q)mkdir -p '$$(dir $$(abspath $(1)))'
	$$(TUNETOOLS_Q)cd '$$(dir $$(abspath $(2)))' && '$$(TUNECHECK)' \
	  $$(if $$(filter renumber,$(3)),--renumber) $$(if $$(filter werror,$(3)),--werror) \
	  --depfile '$$(abspath $(1)).d' --target '$(1)' --phony '$$(abspath $(2))' \
	  $$(if $$(filter no-check,$(3)),> /dev/null 2>&1 || true)
	$$(TUNETOOLS_Q)cd '$$(dir $$(abspath $(2)))' && '$$(TUNELIST)' '$$(abspath $(2))' '$$(abspath $(1))' \
	  $$(if $$(filter renumber,$(3)),renumber) > '$$(abspath $(1)).log' 2>&1 || \
	  { cat '$$(abspath $(1)).log'; rm -f '$$(abspath $(1)).log'; exit 1; }
	$$(TUNETOOLS_Q)rm -f '$$(abspath $(1)).log'
-include $(1).d
endef

define tunetools_song_header
$(1): $(2) $$(TUNEHDR)
	@echo "  HEADER  $(1)"
	$$(TUNETOOLS_Q)mkdir -p '$$(dir $$(abspath $(1)))'
	$$(TUNETOOLS_Q)cd '$$(dir $$(abspath $(1)))' && '$$(TUNEHDR)' '$$(abspath $(2))'
endef
