#!/usr/bin/env bash
# The map check against a small tree of its own: each case is a one-line map, and the check must pass
# it or name what it names wrongly (map:line and the missing path or name).
#
#   tests/scripts/check_map_test.sh <source root>
#
# The tree and the maps are made in a temporary folder that goes when the test ends.
set -u

check=$(cd "${1:?the source root}" && pwd)/scripts/check-map.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

tree=$scratch/tree
mkdir -p "$tree"/lib/platform "$tree"/app "$tree"/docs
cat >"$tree/app/form.cpp" <<'EOF'
#include "app/form.h"
void TForm::StartClick(QObject*) {
    RunAll(1);
}
TForm::~TForm() {}
EOF
cat >"$tree/app/form.h" <<'EOF'
class TForm {
  public:
    void StartClick(QObject* sender);
    ~TForm();
};
namespace app {
int RunAll(int count);
struct RunParam {};
}  // namespace app
EOF
cat >"$tree/lib/platform/clock.h" <<'EOF'
namespace platform {
void Sleep(unsigned ms);
}
EOF

# map text | what the check prints ("" when it passes); \n in the map is a line break
cases=(
    'See `app/form.cpp` `TForm::StartClick`.|'
    'See `app/form.cpp` `TForm::StartClik`.|map.md:1: `TForm::StartClik` is not declared or defined in `app/form.cpp`'
    'See `app/form.cpp` `TForm::~TForm`, `TForm::StartClick` → `RunAll`.|'
    'See `app/form.cpp` `TForm::StartClick` → `RunEvery`.|map.md:1: `RunEvery` is not declared or defined in `app/form.cpp`'
    'A stop on two lines: `app/form.cpp`\n`TForm::Stop`.|map.md:2: `TForm::Stop` is not declared or defined in `app/form.cpp`'
    'See `app/form.h` `app::RunAll`, `app::RunParam`, `TForm::StartClick`.|'
    'See `app/form.h` `other::RunAll`.|map.md:1: `other::RunAll` is not declared or defined in `app/form.h`'
    'A name in the wrong file: `lib/platform/clock.h` `RunAll`.|map.md:1: `RunAll` is not declared or defined in `lib/platform/clock.h`'
    'See `app/forms.cpp` `TForm::StartClick`.|map.md:1: `app/forms.cpp` does not exist'
    'See `lib/platform/` and `lib/platform/*.h`; `lib/network/`.|map.md:1: `lib/network/` does not exist'
    'See `app/*.qrc`.|map.md:1: `app/*.qrc` does not exist'
    'A misspelt top folder: `aap/form.cpp`.|map.md:1: `aap/form.cpp` does not exist'
    'Not paths: `build/station`, `log/<date>_<nnn>.txt`, `Sorting_Log/AnalysisData`, `/run/lock`.|'
    'Words after a path and a colon are not its names: `app/form.cpp`: `Anything`.|'
    'A folder names no functions: `app/` `Anything`.|'
)

failures=0
for i in "${!cases[@]}"; do
    IFS='|' read -r text expected <<<"${cases[$i]}"
    printf '%b\n' "$text" >"$scratch/map.md"
    output=$(cd "$scratch" && bash "$check" "$tree" map.md 2>/dev/null)
    status=$?
    want_status=$([[ -z $expected ]] && echo 0 || echo 1)
    if [[ $output != "$expected" || $status != "$want_status" ]]; then
        echo "case $i: $text"
        echo "  printed: ${output:-(nothing)} (exit $status)"
        echo "  wanted:  ${expected:-(nothing)} (exit $want_status)"
        failures=$((failures + 1))
    fi
done

# Its bounds: 300 lines and 30,000 characters, counted as characters, not bytes ("é" is two bytes).
# lines x (width characters and a line break) | what the check prints
bound_cases=(
    '300 1 x|'
    '301 1 x|map.md:301: the map has 301 lines (at most 300)'
    '1 29999 é|'
    '1 30000 a|map.md:1: the map has 30001 characters (at most 30000)'
)
for c in "${bound_cases[@]}"; do
    IFS='|' read -r spec expected <<<"$c"
    read -r count width char <<<"$spec"
    row=$(printf '%*s' "$width" '' | sed "s/ /$char/g")
    for ((n = 0; n < count; ++n)); do printf '%s\n' "$row"; done >"$scratch/map.md"
    output=$(cd "$scratch" && bash "$check" "$tree" map.md 2>/dev/null)
    if [[ $output != "$expected" ]]; then
        echo "bound case '$spec': printed '${output:-(nothing)}', wanted '${expected:-(nothing)}'"
        failures=$((failures + 1))
    fi
done

# A tree that is not a source tree, or a missing map, is refused, not passed.
if bash "$check" "$scratch/none" >/dev/null 2>&1; then
    echo "a folder without lib passed the check"
    failures=$((failures + 1))
fi
if bash "$check" "$tree" "$scratch/no-map.md" >/dev/null 2>&1; then
    echo "a missing map passed the check"
    failures=$((failures + 1))
fi

((failures == 0))
