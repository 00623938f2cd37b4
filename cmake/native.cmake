# The native build: the core with the host compiler, for unit tests under
# the sanitizers, libFuzzer targets and ThreadSanitizer.
option(MORVALIN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
option(MORVALIN_TSAN "Build with ThreadSanitizer (instead of ASan/UBSan)" OFF)
option(MORVALIN_FUZZ "Build only the libFuzzer targets (needs clang)" OFF)

if(MORVALIN_TSAN)
    add_compile_options(-fsanitize=thread -g)
    add_link_options(-fsanitize=thread)
elseif(MORVALIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()
