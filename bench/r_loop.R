# The R package's sample entropy against a plain R loop written from the definition (one loop
# over the templates, the comparison with the later templates vectorised), timed side by side
# in the same run on white noise of several lengths. Prints both times, their ratio and both
# values (the loop works in double precision, so its value agrees to about 6 digits).
#
# Usage: Rscript bench/r_loop.R [LENGTH...]    (the package installed, or on R_LIBS)
library(nquillet)

loop_sample_entropy <- function(x, m = 2, r = 0.2) {
  t <- length(x)
  tol <- r * sqrt(mean((x - mean(x))^2))
  n <- t - m
  pairs_m <- 0
  pairs_m1 <- 0
  for (i in seq_len(n - 1)) {
    later <- (i + 1):n
    distance <- abs(x[later] - x[i])
    for (k in seq_len(m - 1)) distance <- pmax(distance, abs(x[later + k] - x[i + k]))
    close <- distance <= tol
    pairs_m <- pairs_m + sum(close)
    pairs_m1 <- pairs_m1 + sum(close & abs(x[later + m] - x[i + m]) <= tol)
  }
  log(pairs_m / pairs_m1)
}

lengths <- as.integer(commandArgs(trailingOnly = TRUE))
if (length(lengths) == 0L) lengths <- c(1000L, 5000L, 20000L)
set.seed(1)
cat(sprintf("%8s %12s %12s %9s %12s %12s\n", "samples", "loop s", "nquillet s", "ratio", "loop", "nquillet"))
invisible(sample_entropy(stats::rnorm(1000)))  # loads the library and picks the kernel before timing
for (t in lengths) {
  x <- stats::rnorm(t)
  repeats <- max(1L, as.integer(20000L / t))
  loop_time <- system.time(for (k in seq_len(repeats)) loop_value <- loop_sample_entropy(x))[["elapsed"]] / repeats
  package_time <- system.time(for (k in seq_len(repeats * 20L)) value <- sample_entropy(x))[["elapsed"]] /
    (repeats * 20L)
  cat(sprintf("%8d %12.4f %12.6f %9.0f %12.7g %12.7g\n", t, loop_time, package_time, loop_time / package_time,
              loop_value, value))
}
