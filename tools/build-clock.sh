# Sourced by the scripts that run the clock from the root of the tree: sets
# up the machine, builds the clock as it ships (build/release/app/orvellin)
# and gives it a runtime folder, which Qt keeps its files in and which a
# root shell without a desktop session lacks.
bash tools/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLIN_TESTS=OFF -DORVELLIN_BENCH=OFF >/dev/null
cmake --build build/release --target orvellin
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$PWD/build/runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
