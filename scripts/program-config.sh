# The CMake options the launcher is built with: the run command's (scripts/run.sh), and those of
# CI's plain build (scripts/test.sh), which adds only its tests and -Werror. One list, so that CI
# compiles the program's files exactly as a player's first build does: each source file alone
# (a file that leans on a neighbour's includes breaks here, not only on a player's machine), line
# tables only (backtraces keep file and line, the build a third cheaper) and lld when it is there.
#
#   source scripts/program-config.sh; cmake -S . -B build "${program_config[@]}"
program_config=(
  -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENRO_UNITY_LIBS=OFF
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
)
if command -v ld.lld >/dev/null; then program_config+=(-DFENRO_LINKER=lld); fi
