# common.sh - sourced first by the benchmark scripts: they run from the
# project's root, under a display (the virtual X server when there is none),
# with BUILD the build folder (default build). MEDIAN_AWK defines
# median(list, k) for their awk summaries: the middle of list[1..k].
cd "$(dirname "$0")/.."
if [ -z "$DISPLAY" ]; then
    exec scripts/with-display.sh "$0" "$@"
fi
BUILD=${BUILD:-build}
MEDIAN_AWK='
    function median(list, k,    i, j, t) {
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++)
            if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
        return list[int((k + 1) / 2)]
    }'
