# The Duktape JavaScript engine, compiled from the single-file source Debian's
# duktape-dev ships, the same source for Linux and the Windows module.
#
# Debian's own library is built without an interrupt hook, so a runaway
# script could not be stopped: the configuration header is copied with the
# instruction-counter interrupt switched on, calling brixDuktapeInterrupt
# (src/expression/) with the heap's user data.
find_path(DUKTAPE_SOURCE_DIR duktape.c PATHS /usr/share/duktape NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT DUKTAPE_SOURCE_DIR)
  message(FATAL_ERROR "duktape.c not found: install duktape-dev (scripts/deps.sh), or configure with -DBRIX_EXPRESSIONS=OFF")
endif()
set(BRIX_DUKTAPE_DIR ${CMAKE_BINARY_DIR}/duktape)
file(READ ${DUKTAPE_SOURCE_DIR}/duk_config.h BRIX_DUK_CONFIG)
foreach(needle "#undef DUK_USE_INTERRUPT_COUNTER" "#undef DUK_USE_EXEC_TIMEOUT_CHECK")
  string(FIND "${BRIX_DUK_CONFIG}" "${needle}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "unexpected duk_config.h: '${needle}' missing")
  endif()
endforeach()
string(REPLACE "#undef DUK_USE_INTERRUPT_COUNTER" "#define DUK_USE_INTERRUPT_COUNTER"
  BRIX_DUK_CONFIG "${BRIX_DUK_CONFIG}")
string(REPLACE "#undef DUK_USE_EXEC_TIMEOUT_CHECK"
  "#if defined(__cplusplus)\nextern \"C\" int brixDuktapeInterrupt(void* udata);\n#else\nextern int brixDuktapeInterrupt(void* udata);\n#endif\n#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) brixDuktapeInterrupt(udata)"
  BRIX_DUK_CONFIG "${BRIX_DUK_CONFIG}")
file(CONFIGURE OUTPUT ${BRIX_DUKTAPE_DIR}/duk_config.h CONTENT "${BRIX_DUK_CONFIG}" @ONLY)
configure_file(${DUKTAPE_SOURCE_DIR}/duktape.h ${BRIX_DUKTAPE_DIR}/duktape.h COPYONLY)
# The hook runs every 256 Ki instructions, and once more on every entry from
# C: with one entry per script evaluation, that made the budget count calls
# rather than work. A finer period makes the entry cost small next to it.
file(READ ${DUKTAPE_SOURCE_DIR}/duktape.c BRIX_DUK_SOURCE)
set(needle "#define DUK_HTHREAD_INTCTR_DEFAULT (256L * 1024L)")
string(FIND "${BRIX_DUK_SOURCE}" "${needle}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "unexpected duktape.c: '${needle}' missing")
endif()
string(REPLACE "${needle}" "#define DUK_HTHREAD_INTCTR_DEFAULT (4L * 1024L)" BRIX_DUK_SOURCE "${BRIX_DUK_SOURCE}")
# Written beside and copied only when changed, so a new configure does not
# rebuild the engine.
file(WRITE ${BRIX_DUKTAPE_DIR}/duktape.c.new "${BRIX_DUK_SOURCE}")
configure_file(${BRIX_DUKTAPE_DIR}/duktape.c.new ${BRIX_DUKTAPE_DIR}/duktape.c COPYONLY)
add_library(brix_duktape STATIC ${BRIX_DUKTAPE_DIR}/duktape.c)
target_include_directories(brix_duktape SYSTEM PUBLIC ${BRIX_DUKTAPE_DIR})
set_target_properties(brix_duktape PROPERTIES C_VISIBILITY_PRESET hidden)
# Third-party code: its warnings are not ours to fix.
target_compile_options(brix_duktape PRIVATE -w)
# The engine offsets null pointers by zero as a matter of course (a report on
# nearly every property lookup); the address sanitizer still covers it.
if(BRIX_SANITIZE)
  target_compile_options(brix_duktape PRIVATE -fno-sanitize=undefined)
endif()
