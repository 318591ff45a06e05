#!/usr/bin/env bash
# Whether the C and C++ sources git tracks are as .clang-format formats
# them: names every file that is not and exits 1; 0 when all are.
#
#   scripts/check-format.sh            (clang-format -i FILE formats one)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=""
for candidate in "${KOR_CLANG_FORMAT:-}" clang-format clang-format-14; do
    if [[ -n "$candidate" ]] && command -v "$candidate" >/dev/null 2>&1; then
        format=$candidate
        break
    fi
done
[[ -n "$format" ]] || { echo "check-format: no clang-format (scripts/install-deps.sh installs it)" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' '*.inc')
# One run over every file; each place it would change is a warning that
# starts with the file's name.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
"$format" --style=file --dry-run "${files[@]}" 2>"$report" || {
    cat "$report" >&2
    echo "check-format: $format could not read the sources or .clang-format" >&2
    exit 2
}
mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: .*/\1/p' "$report" | sort -u)
if [[ ${#unformatted[@]} -gt 0 ]]; then
    echo "check-format: not as .clang-format formats them (clang-format -i FILE):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format formats them"
