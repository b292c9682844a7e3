# Writes the manual page from the program's own --help (help2man), with Turkish headings, as
# a compressed file without a time stamp (gzip -9n), so two builds give the same bytes.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DINCLUDE=... -DVERSION=... -DDATE=... -DOUTPUT=x.1.gz
#         -P manpage.cmake
get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
set(page "${out_dir}/zorirederer.1")
# The defaults --help names depend on the home folder of whoever builds: shown as "~" here.
# --help needs no display.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=~ QT_QPA_PLATFORM=offscreen
          "${HELP2MAN}" --locale=C.UTF-8 --no-info --no-discard-stderr --include=${INCLUDE}
          "--version-string=${VERSION}"
          "--source=ZorirEderer ${VERSION}" --output=${page} "${PROGRAM}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${rc}): the manual page was not written")
endif()
file(READ "${page}" text)
# help2man's own heading: English words and the month of the run. No hyphenation: the
# formatter would break Turkish words by English rules.
string(REGEX REPLACE "\n\\.TH [^\n]*\n"
       "\n.TH ZORIREDERER 1 \"${DATE}\" \"ZorirEderer ${VERSION}\" \"Kullanıcı komutları\"\n.nh\n"
       text "${text}")
# help2man's comment line names its own version and the date of the run.
string(REGEX REPLACE "^\\.\\\\\"[^\n]*\n" "" text "${text}")
foreach(pair "NAME=AD" "SYNOPSIS=KULLANIM" "DESCRIPTION=AÇIKLAMA" "\"EXIT STATUS\"=\"ÇIKIŞ KODLARI\"" "FILES=DOSYALAR"
             "\"SEE ALSO\"=\"AYRICA BAKINIZ\"")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(REPLACE "\n.SH ${from}\n" "\n.SH ${to}\n" text "${text}")
endforeach()
# The first line of --help is its usage line, which KULLANIM already gives in full.
string(REGEX REPLACE "\\.PP\nKullanım: zorirederer[^\n]*\n" "" text "${text}")
# An option whose text starts with an option name is taken for one without a text of its own.
string(REGEX REPLACE "\n\\.HP\n(\\\\fB[^ \n]+\\\\fR) +" "\n.TP\n\\1\n" text "${text}")
file(WRITE "${page}" "${text}")
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed (${rc}) on ${page}")
endif()
