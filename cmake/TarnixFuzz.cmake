# The fuzz build: -DTARNIX_FUZZ=ON with clang. The project's libraries get libFuzzer's coverage
# instrumentation (-fsanitize=fuzzer-no-link) and AddressSanitizer + UndefinedBehaviorSanitizer; the
# targets in fuzz/ link libFuzzer itself. Included before the libraries are defined.
option(TARNIX_FUZZ "Build the libFuzzer targets (clang only; brings ASan + UBSan)" OFF)

if(TARNIX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TARNIX_FUZZ=ON needs clang (libFuzzer): configure with "
                            "-DCMAKE_CXX_COMPILER=clang++ (this compiler is ${CMAKE_CXX_COMPILER_ID}).")
    endif()
    # The sanitizer build's option adds the same flags when it is on; otherwise they are added here.
    if(NOT TARNIX_SANITIZE)
        set(tarnix_fuzz_sanitize -fsanitize=address,undefined -fno-omit-frame-pointer
                                 -fno-sanitize-recover=undefined)
        add_compile_options(${tarnix_fuzz_sanitize})
        add_link_options(${tarnix_fuzz_sanitize})
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
