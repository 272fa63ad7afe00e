# A whole call of the R package's sample_entropy() on 32 courses of 40 000 samples of white noise
# (a matrix, one course per column), its R half included: the median of several calls, after one
# untimed call. Run it with two installed versions, alternating, to compare them side by side.
#
# Usage: Rscript bench/r_call.R LIBRARY THREADS [CALLS]    (LIBRARY: where nquillet is installed)
arguments <- commandArgs(trailingOnly = TRUE)
library(nquillet, lib.loc = arguments[1])
threads <- as.integer(arguments[2])
calls <- if (length(arguments) > 2L) as.integer(arguments[3]) else 7L
set.seed(1)
x <- matrix(stats::rnorm(32 * 40000), nrow = 40000)
invisible(sample_entropy(x[1:1000, ], threads = threads))  # loads the library and picks the kernel
times <- numeric(calls)
for (k in seq_len(calls)) times[k] <- system.time(value <- sample_entropy(x, threads = threads))[["elapsed"]]
cat(sprintf("%s threads %d: median %.3f s of %d calls (%s); sum of the values %.9g\n", arguments[1], threads,
            stats::median(times), calls, paste(sprintf("%.3f", times), collapse = " "), sum(value)))
