# One place for the language standard, warnings and Qt's strictness switches; every target links it.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_17)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor
  # A kind added to an enum that a switch does not name is an error: the front ends word every kind.
  -Werror=switch)
target_compile_definitions(project_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_USE_QSTRINGBUILDER
  QT_STRICT_ITERATORS
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00)
# DOCX_TRANSLATOR_SANITIZE names the sanitizers: "thread" for ThreadSanitizer; ON or "address" for
# AddressSanitizer with UndefinedBehaviorSanitizer. The two cannot share a build.
string(TOLOWER "${DOCX_TRANSLATOR_SANITIZE}" _sanitize)
if(NOT DOCX_TRANSLATOR_SANITIZE)
  set(DOCX_TRANSLATOR_SANITIZER "")
elseif(_sanitize STREQUAL "thread")
  set(DOCX_TRANSLATOR_SANITIZER thread)
elseif(_sanitize MATCHES "^(address|on|yes|true|y|1)$")
  set(DOCX_TRANSLATOR_SANITIZER address)
else()
  message(FATAL_ERROR "DOCX_TRANSLATOR_SANITIZE is OFF, ON, address or thread, not '${DOCX_TRANSLATOR_SANITIZE}'")
endif()
if(DOCX_TRANSLATOR_SANITIZER STREQUAL "address")
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
elseif(DOCX_TRANSLATOR_SANITIZER STREQUAL "thread")
  target_compile_options(project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=thread)
endif()
if(DOCX_TRANSLATOR_FUZZ)
  # Coverage instrumentation for the fuzzer in every library the harness links.
  target_compile_options(project_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
