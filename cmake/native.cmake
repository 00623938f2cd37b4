# The core built with the host compiler, for unit tests under the sanitizers,
# libFuzzer targets and ThreadSanitizer.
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

# The SSE2 kernels and the portable loops are in the same library; the
# platform layer says which a call takes, and the counting platform of the
# unit tests can say "no SSE2".
add_library(morvalin_core STATIC ${MORVALIN_CORE_SOURCES})
target_include_directories(morvalin_core PUBLIC src)
target_link_libraries(morvalin_core PRIVATE morvalin_warnings)

# The platform layer is a library of its own, so that a test can put one that
# counts allocations in its place.
add_library(morvalin_platform STATIC src/platform/posix.cpp)
target_include_directories(morvalin_platform PUBLIC src)
target_link_libraries(morvalin_platform PRIVATE morvalin_warnings)
