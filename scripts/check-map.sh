#!/usr/bin/env bash
# The map check: docs/architecture.md names only files and functions that exist, and stays short.
#
#   scripts/check-map.sh [<source root>] [<map file>]   (defaults: the folder above this script, and
#                                                       <source root>/docs/architecture.md)
#
# What the map names, in its own notation:
#   - a path: a backticked text of letters, digits and "_ . - / *" that contains a "/" and does not start
#     with one, whose first part is a folder of the tree or that ends in a file extension
#     (`app/main_form.cpp`, `lib/platform/`, `lib/procedures/V_Proc_*.cpp`). It must exist (a "*" must
#     match at least one file; a path ending in "/" must be a folder). Paths into a build folder
#     (`build...`) and texts with other characters (`log/<date>_<nnn>.txt`) are not paths.
#   - a function: a backticked name (`Name`, `Class::Name`, `ns::Name`, `Class::~Class`) that follows a
#     file's path or another function of it with nothing but blanks, line breaks, commas or arrows ("→")
#     between them (`app/main_form_run.cpp` `TMainForm::ExecuteButtonClick`, `ShowYieldCount`); so a
#     chain of calls stays in one file until another path comes. The file must declare or define it: the
#     whole name followed by "(", or its last part followed by "(" (or a class, struct or namespace of
#     that name) with each part before it used as "Part::" or declared as a class, struct or namespace.
#   - the map is at most 300 lines and 30,000 characters.
#
# Prints one line per fault (map:line: what is missing) and exits 1 when there is any; prints nothing and
# exits 0 when the map holds. It reads the tree and writes nothing.
set -u

root=${1:-$(dirname "$0")/..}
root=${root%/}
map=${2:-$root/docs/architecture.md}
if [[ ! -d $root/lib ]]; then
    echo "check-map: $root is not the source tree (no lib folder)" >&2
    exit 2
fi
if [[ ! -f $map ]]; then
    echo "check-map: no map at $map" >&2
    exit 2
fi
shown=${map#"$root"/}

faults=()
fault() { faults+=("$shown:$1: $2"); }

max_lines=300
max_chars=30000
lines=$(wc -l <"$map")
chars=$(LC_ALL=C.UTF-8 wc -m <"$map")
((lines > max_lines)) && fault "$lines" "the map has $lines lines (at most $max_lines)"
((chars > max_chars)) && fault 1 "the map has $chars characters (at most $max_chars)"

path_re='^[A-Za-z0-9_.][A-Za-z0-9_./*-]*$'
name_re='^~?[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)*$'
ext_re='\.(cpp|h|sh|cmake|txt|md|ini|qrc|supp)$'

# is_path <text>: true when the text is a path of the tree in the map's notation.
is_path() {
    local t=$1
    [[ $t =~ $path_re && $t == */* && $t != build* ]] || return 1
    local first=${t%%/*}
    [[ -d $root/$first || $t =~ $ext_re ]]
}

# path_exists <path>: the file or folder exists (a "*" matching at least one).
path_exists() {
    local t=$1 m
    if [[ $t == *'*'* ]]; then
        for m in "$root"/$t; do [[ -e $m ]] && return 0; done
        return 1
    fi
    if [[ $t == */ ]]; then
        [[ -d $root/$t ]]
    else
        [[ -e $root/$t ]]
    fi
}

# declares <file> <name>: the file declares or defines the (possibly qualified) name.
declares() {
    local file=$1 name=$2
    local last=${name##*::} scopes part
    local last_re=$last
    if [[ $name == *::* ]]; then
        # The whole name written out, as a definition outside its class does.
        local whole=$name
        grep -Eq "(^|[^A-Za-z0-9_:])${whole}[[:space:]]*\(" "$file" && return 0
    fi
    grep -Eq "(^|[^A-Za-z0-9_])${last_re}[[:space:]]*\(|(class|struct|namespace)[[:space:]]+${last_re}([^A-Za-z0-9_]|$)" \
        "$file" || return 1
    scopes=${name%"$last"}
    scopes=${scopes%::}
    [[ -z $scopes ]] && return 0
    IFS=: read -ra parts <<<"${scopes//::/:}"
    for part in "${parts[@]}"; do
        [[ -z $part ]] && continue
        grep -Eq "(^|[^A-Za-z0-9_])${part}::|(class|struct|namespace)[[:space:]]+${part}([^A-Za-z0-9_]|$)" "$file" ||
            return 1
    done
    return 0
}

text=$(<"$map")
line=1
file=""  # the file whose functions may follow, "" when none
tick='`'
token_re="^([^$tick]*)$tick([^$tick]*)$tick"
while [[ $text =~ $token_re ]]; do
    before=${BASH_REMATCH[1]}
    token=${BASH_REMATCH[2]}
    text=${text:${#BASH_REMATCH[0]}}
    breaks=${before//[^$'\n']/}
    ((line += ${#breaks}))
    between=${before//→/}
    if [[ -n $file && $between =~ ^[[:space:],]*$ && $token =~ $name_re ]]; then
        declares "$root/$file" "$token" || fault "$line" "\`$token\` is not declared or defined in \`$file\`"
    elif is_path "$token"; then
        file=""
        if ! path_exists "$token"; then
            fault "$line" "\`$token\` does not exist"
        elif [[ $token != *'*'* && -f $root/$token ]]; then
            file=$token
        fi
    else
        file=""
    fi
    breaks=${token//[^$'\n']/}
    ((line += ${#breaks}))
done

if ((${#faults[@]} > 0)); then
    printf '%s\n' "${faults[@]}"
    echo "check-map: ${#faults[@]} name(s) in the map do not hold; mend the map or the code" >&2
    exit 1
fi
exit 0
