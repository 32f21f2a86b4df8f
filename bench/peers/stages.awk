# Where a screen change's time goes: reads a timeline sorted by time, one "T SIDE STAGE [DETAIL]"
# line per event ("T B flip" for each switch), and prints, from each switch, the p50 of the time
# from one stage to the next, taking for each stage its first line after the one before it.
# Stages: -v stages="SIDE:STAGE[:DETAIL] ...", the last one ending the switch.
BEGIN { n = split(stages, st, " ") }
function matches(i, side, stage, detail,   want) { split(st[i], want, ":"); return side == want[1] && stage == want[2] && (want[3] == "" || detail == want[3]) }
$3 == "flip" { k = 1; at = $1; from = $1; next }
k >= 1 && k <= n && matches(k, $2, $3, $4) { d[k, ++c[k]] = $1 - from; from = $1; if (k == n) total[++tn] = $1 - at; k++ }
function p50(i,   m, j, v, x, y, t) { m = c[i]; for (j = 1; j <= m; j++) v[j] = d[i, j]
    for (x = 1; x <= m; x++) for (y = x + 1; y <= m; y++) if (v[y] < v[x]) { t = v[x]; v[x] = v[y]; v[y] = t }
    return m ? v[int((m + 1) / 2)] : -1 }
END { prev = "switch"
      for (i = 1; i <= n; i++) { printf "  %-24s -> %-24s p50 %7.1f ms (n %d)\n", prev, st[i], p50(i), c[i]; prev = st[i] }
      for (j = 1; j <= tn; j++) d[n + 1, j] = total[j]; c[n + 1] = tn
      printf "  %-53s p50 %7.1f ms (n %d)\n", "switch -> " st[n], p50(n + 1), tn }
