# Sourced by bench/run-bench and bench/check-instructions: the bench's
# inputs and the instructions of one run, so that the bench's figures and
# the gate's are counted the same way.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Writes the largest data file of each form and the two largest tables of
# the import (bench/generate_largest.cpp) into the directory $1.
write_largest_inputs() {
  ${CXX:-c++} -std=c++20 -O2 -o "$1/generate_largest" "$bench_dir/generate_largest.cpp"
  "$1/generate_largest" "$1"
}

# The instructions of one whole run of the command $2... in the directory
# $1, counted by callgrind. The run gets an empty environment: the loader's
# and valgrind's work before main grows with every variable (some hundreds
# of instructions each), which would make the count depend on the shell it
# was started from.
count_instructions() {
  local dir=$1
  shift
  (cd "$dir" && env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
   sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
}
