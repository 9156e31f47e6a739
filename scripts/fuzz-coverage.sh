#!/usr/bin/env bash
# Runs the fuzz targets once over their seeds and the corpus their last runs kept (build-fuzz/corpus),
# built with clang's source coverage in build-fuzz-cov, and prints per target the regions, lines and
# branches each named reader had run (`llvm-cov show` on build-fuzz-cov/profile/<target>.profdata
# gives them line by line). Usage: fuzz-coverage.sh [jobs] [target:function-regex ...]; without
# pairs, the readers of what a drive hands over that the MP worker's steps and the download reach.
set -euo pipefail
jobs=${1:-$(nproc)}
shift || true
pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
  pairs=(
    "fuzz_mp_steps:EraseResultBlocks|RM_GetRDTBadBlocks|bRM_AddRsltBlock|VP_PROC_GetSortingResultBlock|VP_PROC_CheckSortingResult|VP_ScanResultBlock"
    "fuzz_download_reads:VP_GetTables|VP_UploadCodeFromFlash|VP_IsValidLoaderBlock"
    "fuzz_drive_replies:VP_JumpToSorting|VP_CheckNTFSPartition|IdentifyText|VP_GetGPIOValue"
    "fuzz_defect_list:RM_PartialRemap"
    "fuzz_table_pages:RM_DecodeLaterBadLocation|RM_ParseLaterBadTable|DecodeLogical|DecodeTwoLun"
    "fuzz_flash_list:QV_UpdateGlobalParameter"
  )
fi
out=build-fuzz-cov
CC=clang CXX=clang++ cmake -S . -B $out -G Ninja -DQV_BUILD_FUZZ=ON -DQV_BUILD_GUI=OFF -DQV_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate" >/dev/null
targets=()
for pair in "${pairs[@]}"; do targets+=("${pair%%:*}"); done
cmake --build $out -j "$jobs" --target "${targets[@]}"
for pair in "${pairs[@]}"; do
  t=${pair%%:*}
  functions=${pair#*:}
  rm -rf "$out/profile/$t"
  mkdir -p "$out/profile/$t" "build-fuzz/corpus/$t"
  LLVM_PROFILE_FILE="$out/profile/$t/%p.profraw" "$out/fuzz/$t" -runs=0 "fuzz/corpus/$t" "build-fuzz/corpus/$t" \
    >"$out/profile/$t/run.log" 2>&1
  llvm-profdata merge -sparse "$out/profile/$t"/*.profraw -o "$out/profile/$t.profdata"
  echo "== $t ($(ls "fuzz/corpus/$t" | wc -l) seeds, $(ls "build-fuzz/corpus/$t" | wc -l) kept inputs)"
  echo "regions lines branches (run/all)  function"
  llvm-cov report "$out/fuzz/$t" -instr-profile="$out/profile/$t.profdata" -show-functions \
    $(find lib -name '*.cpp') 2>/dev/null | grep -E "$functions" |
    awk '{ name = $1; sub(/^[^:]*:/, "", name); printf "%-7s %-7s %-7s  %s\n", $2 - $3 "/" $2, $5 - $6 "/" $5, $8 - $9 "/" $8, name }' |
    c++filt | sed -E 's/\(anonymous namespace\):://; s/\(.*$//'
done
