# Benchmarks of the pair kernels, the configuration energy and whole runs (Google Benchmark,
# Debian's libbenchmark-dev):
#   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPACKSCAN_BUILD_BENCH=ON
#   cmake --build build-bench -j2 --target packscan_bench
#   build-bench/packscan_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
#     --benchmark_enable_random_interleaving=true
# Every benchmark runs with the reference kernel and with each vector kernel, so the ratios
# come from one binary and one run.  packscan_exhaustive checks the vector exponential and the
# Fw.d formatting over all 2^32 floats (minutes on two cores):
#   cmake --build build-bench -j2 --target packscan_exhaustive
#   build-bench/packscan_exhaustive expf && build-bench/packscan_exhaustive format
option(PACKSCAN_BUILD_BENCH "Build the benchmarks (needs libbenchmark-dev)" OFF)

if(PACKSCAN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(packscan_bench ${PROJECT_SOURCE_DIR}/bench/pair_bench.cpp)
  target_link_libraries(packscan_bench PRIVATE packscan_lib benchmark::benchmark)
  # The golden inputs and the report records are found with the tests' own support.
  target_include_directories(packscan_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(packscan_bench PRIVATE -Wall -Wextra)
  target_compile_definitions(packscan_bench PRIVATE
    PACKSCAN_GOLDEN_DIR="${PROJECT_SOURCE_DIR}/tests/golden")

  find_package(Threads REQUIRED)
  add_executable(packscan_exhaustive ${PROJECT_SOURCE_DIR}/bench/exhaustive_check.cpp)
  target_link_libraries(packscan_exhaustive PRIVATE packscan_lib Threads::Threads)
  target_compile_options(packscan_exhaustive PRIVATE -Wall -Wextra)
endif()
