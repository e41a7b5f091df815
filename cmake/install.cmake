# Installed beside the program: the plot command, the manual pages, the reference
# documentation and the example inputs.
install(PROGRAMS tools/packscan-plot DESTINATION bin)
install(FILES man/packscan.1 man/packscan-prepare.1 man/packscan-summary.1 man/packscan-screen.1
        DESTINATION share/man/man1)
install(FILES docs/input.md docs/report.md docs/snapshots.md docs/prepare.md docs/crystal.md
              docs/screening.md
        DESTINATION share/doc/packscan)
install(DIRECTORY examples/ DESTINATION share/doc/packscan/examples
        FILES_MATCHING PATTERN "atp.dat" PATTERN "*.sbatch")
