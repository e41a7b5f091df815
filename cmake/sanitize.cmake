# The sanitizer flags, in one place for the sanitized test build (PACKSCAN_SANITIZE, which
# .ci/run's second pass uses) and the fuzzing harness (cmake/fuzz.cmake).
# A float division by zero is part of the arithmetic (its infinities reach the report), so
# that check stays off; any other finding stops the program.
set(PACKSCAN_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize=float-divide-by-zero
                            -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

option(PACKSCAN_SANITIZE "Build everything under AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PACKSCAN_SANITIZE)
  # Before any target is defined, so the library, the programs and the tests all get them.
  add_compile_options(${PACKSCAN_SANITIZE_FLAGS})
  add_link_options(${PACKSCAN_SANITIZE_FLAGS})
endif()
