# One place for the language standard, warnings and Qt's strictness switches; every target links it.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_17)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor)
target_compile_definitions(project_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_USE_QSTRINGBUILDER
  QT_STRICT_ITERATORS
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00)
if(DOCX_TRANSLATOR_SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()
if(DOCX_TRANSLATOR_FUZZ)
  # Coverage instrumentation for the fuzzer in every library the harness links.
  target_compile_options(project_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
