# match_counts against pairs counted here by brute force (with and without a delay), multiscale_entropy against the files of
# nQuillet-data coarse-grain measured by nQuillet (NQUILLET_BINARY, NQUILLET_DATA_TOOL) and against
# the Python module (NQUILLET_PYTHON, with the module on NQUILLET_PYTHONPATH), the m rule, and the
# same bits on any number of threads.

library(nquillet)

binary <- Sys.getenv("NQUILLET_BINARY")
data_tool <- Sys.getenv("NQUILLET_DATA_TOOL")
python <- Sys.getenv("NQUILLET_PYTHON")
scratch <- tempfile("nquillet-scales")
dir.create(scratch)

float_bytes <- function(values) writeBin(as.double(values), raw(), size = 4L, endian = "little")
single <- function(value) readBin(float_bytes(value), "double", n = length(value), size = 4L, endian = "little")

# The matching pairs among the first t - m delay templates (x[i], x[i + delay], ...), at lengths m
# and m + 1, each pair once. Samples and tolerance are exact in single precision, so that these
# differences are the engine's.
brute_pairs <- function(x, m, tol, delay = 1) {
  n <- length(x) - m * delay
  components <- (0:(m - 1L)) * delay
  pairs <- c(0, 0)
  for (i in seq_len(n - 1L)) {
    for (j in (i + 1L):n) {
      if (max(abs(x[i + components] - x[j + components])) <= tol) {
        pairs[1L] <- pairs[1L] + 1
        if (abs(x[i + m * delay] - x[j + m * delay]) <= tol) pairs[2L] <- pairs[2L] + 1
      }
    }
  }
  pairs
}

set.seed(21)
small <- cbind(digits = as.double(sample(0:5, 80, replace = TRUE)),
               quarters = sample(-8:8, 80, replace = TRUE) / 4,
               walk = cumsum(as.double(sample(-2:2, 80, replace = TRUE))),
               constant = rep(3, 80),
               ramp = as.double(seq_len(80)))
count_cases <- list(list(m = 2, r = 1, scale = "one"), list(m = 3, r = 1.5, scale = "one"),
                    list(m = 2, r = 0, scale = "one"), list(m = 4, r = 2, scale = "one"),
                    list(m = 2, r = 3, scale = 0.5), list(m = 5, r = 0.25, scale = 4),
                    list(m = 2, r = 1, scale = "one", delay = 2), list(m = 3, r = 1.5, scale = "one", delay = 3),
                    list(m = 2, r = 0.5, scale = 2, delay = 7), list(m = 2, r = 1, scale = "one", delay = 39))
for (case in count_cases) {
  delay <- if (is.null(case$delay)) 1 else case$delay
  counts <- suppressWarnings(match_counts(small, m = case$m, r = case$r, scale = case$scale, delay = delay))
  tol <- single(single(case$r) * single(if (is.character(case$scale)) 1 else case$scale))
  expected <- vapply(seq_len(ncol(small)), function(k) brute_pairs(small[, k], case$m, tol, delay), numeric(2))
  info <- paste(names(case), case, collapse = " ")
  expect_identical(counts$pairs_m, expected[1L, ], info = info)
  expect_identical(counts$pairs_m1, expected[2L, ], info = info)
  expect_identical(counts$templates, rep(80 - case$m * delay, ncol(small)), info = info)
}
counts <- suppressWarnings(match_counts(small, r = 1, scale = "one"))
expect_identical(names(counts), c("course", "pairs_m", "pairs_m1", "templates"))
expect_identical(counts$course, colnames(small))
# A course of m + 1 samples has one template and no pair; one of m samples none.
expect_identical(unlist(suppressWarnings(match_counts(c(1, 2, 1)))[, -1L], use.names = FALSE), c(0, 0, 1))
expect_identical(unlist(suppressWarnings(match_counts(c(1, 2)))[, -1L], use.names = FALSE), c(0, 0, 0))

# The counts are the ones sample_entropy takes the logarithm of, and pool over segments.
set.seed(22)
segments <- matrix(stats::rnorm(40 * 200), nrow = 200)
pooled <- match_counts(segments, scale = 1)
# The engine's ratio is single precision's.
expect_identical(single(log(single(single(pooled$pairs_m) / single(pooled$pairs_m1)))),
                 unname(sample_entropy(segments, scale = 1)))
expect_true(is.finite(log(sum(pooled$pairs_m) / sum(pooled$pairs_m1))))
expect_identical(match_counts(segments[, 1])$course, 1L)
# na: NA counts for a course that "propagate" leaves out, the same error as the estimates otherwise.
holed <- segments[, 1:3]
holed[50, 2] <- NaN
propagated <- match_counts(holed, na = "propagate")
expect_identical(propagated$pairs_m[2L], NA_real_)
expect_identical(propagated$pairs_m1[2L], NA_real_)
expect_identical(propagated$pairs_m[c(1L, 3L)], match_counts(holed[, c(1L, 3L)])$pairs_m)
expect_error(match_counts(holed), "^course 2 holds NaN at position 50;", class = "nquillet_missing_value_error")
expect_true(all(match_counts(holed, na = "omit")$pairs_m >= 0))

# One rule for m below 2, in the Python module's words.
for (m in c(1, 0, -3)) {
  for (call in list(function() sample_entropy(segments, m = m), function() entropy(segments, m = m),
                    function() match_counts(segments, m = m), function() multiscale_entropy(segments, m = m))) {
    expect_error(call(), sprintf("^m takes 2 or more, not %d: templates of one sample are not measured$", m),
                 class = "nquillet_argument_error")
  }
}

# delay: 1 is the tool's templates; a course needs m delay samples, in the tools' words.
expect_identical(entropy(segments, delay = 1), entropy(segments))
expect_identical(unname(sample_entropy(segments[, 1:3], delay = 2, scale = 1)),
                 single(log(single(single(match_counts(segments[, 1:3], delay = 2, scale = 1)$pairs_m) /
                                   single(match_counts(segments[, 1:3], delay = 2, scale = 1)$pairs_m1)))))
expect_error(sample_entropy(1:5, m = 3, delay = 2),
             "^time courses of 5 samples are shorter than the embedding dimension 3 times the delay 2 \\(6 samples\\)$",
             class = "nquillet_argument_error")
expect_identical(suppressWarnings(match_counts(1:6, m = 3, delay = 2))$templates, 0)
expect_error(entropy(segments, delay = 0),
             "^delay takes 1 or more samples between a template's components, not 0$", class = "nquillet_argument_error")
expect_error(entropy(segments, delay = TRUE), "delay takes one number")
expect_error(entropy(segments, delay = 2.5), "delay takes a whole number")

# The same bits on any number of threads.
set.seed(23)
many <- matrix(stats::rnorm(300 * 17), nrow = 300)
many[, 5] <- cumsum(many[, 5])
for (threads in c(2, 3, 0)) {
  expect_identical(entropy(many, threads = threads), entropy(many), info = paste("threads", threads))
  expect_identical(match_counts(many, m = 3, threads = threads), match_counts(many, m = 3))
  expect_identical(entropy(many, delay = 3, threads = threads), entropy(many, delay = 3))
  expect_identical(multiscale_entropy(many, scales = 1:3, method = "refined-composite", threads = threads),
                   multiscale_entropy(many, scales = 1:3, method = "refined-composite"))
}
expect_error(entropy(many, threads = -1), "^threads takes 0 \\(all cores\\) or a number of threads, not -1$",
             class = "nquillet_argument_error")
expect_error(entropy(many, threads = 1.5), "threads takes a whole number")

# Multiscale: at scale 1 every method is sample_entropy; the composite methods average offsets.
set.seed(24)
noise <- stats::rnorm(3000)
course <- cbind(noise = noise, walk = cumsum(noise), sine = sin(seq_len(3000) / 9) + 0.2 * noise)
for (method in c("coarse", "composite", "refined-composite")) {
  mse <- multiscale_entropy(course, scales = c(1, 2, 5), method = method)
  expect_identical(dim(mse), c(3L, 3L))
  expect_identical(dimnames(mse), list(colnames(course), c("sampen_s1", "sampen_s2", "sampen_s5")))
  expect_identical(unname(mse[, 1L]), unname(sample_entropy(course)), info = method)
}
one <- multiscale_entropy(noise, scales = 1:4)
expect_identical(names(one), paste0("sampen_s", 1:4))
expect_identical(one, multiscale_entropy(course, scales = 1:4)[1L, ])
# composite: the mean over offsets of each offset's coarse-grained course, measured at the original
# course's scale value; the window means are summed here in double precision and divided once, as
# the tools form them.
grained <- function(x, tau, offset) {
  windows <- (length(x) - offset) %/% tau
  single(colSums(matrix(single(x)[offset + seq_len(windows * tau)], nrow = tau)) / tau)
}
offsets <- vapply(0:2, function(k) sample_entropy(grained(noise, 3, k), scale = 0.9), numeric(1))
expect_identical(multiscale_entropy(noise, scales = 3, scale = 0.9, method = "composite")[[1L]],
                 single(sum(offsets) / 3))
pairs <- rowSums(vapply(0:2, function(k) unlist(match_counts(grained(noise, 3, k), scale = 0.9)[2:3]), numeric(2)))
expect_identical(multiscale_entropy(noise, scales = 3, scale = 0.9, method = "refined-composite")[[1L]],
                 single(log(single(single(pairs[[1L]]) / single(pairs[[2L]])))))
expect_identical(multiscale_entropy(noise, scales = 3, scale = 0.9)[[1L]],
                 sample_entropy(grained(noise, 3, 0), scale = 0.9))
# Short series at a large scale: single offsets have no match of length m + 1 (or no template), so
# that their mean is undefined; their pooled counts are not.
short <- suppressWarnings(multiscale_entropy(noise[1:300], scales = c(20, 40, 50), method = "refined-composite"))
expect_true(all(is.finite(short)))
expect_true(!any(is.finite(suppressWarnings(multiscale_entropy(noise[1:300], scales = c(40, 50), method = "composite")))))
expect_true(is.na(suppressWarnings(multiscale_entropy(noise[1:300], scales = 150, method = "composite"))))
expect_true(is.na(suppressWarnings(multiscale_entropy(noise[1:300], scales = 200))))
# rescale: each coarse-grained course's own standard deviation as its scale value.
expect_identical(multiscale_entropy(noise, scales = 2, rescale = TRUE)[[1L]],
                 sample_entropy(grained(noise, 2, 0)))
expect_error(multiscale_entropy(noise, rescale = TRUE, scale = "one"), "^rescale takes each coarse-grained course's")
# na: decided on the original course.
holed <- course
holed[100, 2] <- NA
expect_error(multiscale_entropy(holed, scales = 1:2), "^course 'walk' holds NA at position 100;",
             class = "nquillet_missing_value_error")
spread <- multiscale_entropy(holed, scales = 1:3, na = "propagate")
expect_identical(unname(spread[2L, ]), rep(NA_real_, 3))
expect_identical(spread[-2L, ], multiscale_entropy(course[, -2L], scales = 1:3))
expect_true(all(is.finite(multiscale_entropy(holed, scales = 1:3, na = "omit"))))
# The arguments.
expect_error(multiscale_entropy(noise, scales = c(2, 1)), "^scales must ascend, each scale once: 1 follows 2$")
expect_error(multiscale_entropy(noise, scales = 0:2), "^scales takes scales of 1 or more, not 0$")
expect_error(multiscale_entropy(noise, scales = numeric(0)), "^scales names no scale$")
expect_error(multiscale_entropy(noise, method = "fine"), "method takes \"coarse\", \"composite\"")
expect_error(multiscale_entropy(noise[1], scales = 1), "shorter than the embedding dimension 2$")
expect_warning(multiscale_entropy(noise[1:50], scales = 1:2), "^courses of 50 samples are short",
               class = "nquillet_warning")

# complexity_index: the sum over the scales in double precision, rounded once.
expect_identical(complexity_index(c(1.5, 1.25, 1)), 3.75)
expect_identical(complexity_index(single(c(0.1, 0.2, 0.3))), single(single(0.1) + single(0.2) + single(0.3)))
mse <- multiscale_entropy(course, scales = 1:5)
expect_identical(complexity_index(mse)[["walk"]], complexity_index(mse["walk", ]))
expect_identical(names(complexity_index(mse)), colnames(course))
expect_identical(complexity_index(as.data.frame(mse)), complexity_index(mse))
expect_true(is.na(complexity_index(c(1, NA, 2))))
expect_error(complexity_index("a"), "not numbers")

# "coarse" as the tools give it: coarse-grain, nQuillet on each file, show --multiscale.
if (nzchar(binary) && nzchar(data_tool)) {
  tc <- file.path(scratch, "courses.tc")
  write_time_courses(tc, course)
  taus <- c(1, 2, 3, 7, 12)
  for (rescale in c(FALSE, TRUE)) {
    prefix <- file.path(scratch, if (rescale) "rescaled" else "coarse")
    expect_equal(system2(data_tool, c("coarse-grain", "--scales", paste(taus, collapse = ","),
                                      if (rescale) "--rescale", shQuote(tc), shQuote(prefix))), 0L)
    mse <- multiscale_entropy(course, scales = taus, rescale = rescale)
    results <- character(0)
    for (k in seq_along(taus)) {
      res <- sprintf("%s-s%02d.res", prefix, taus[k])
      expect_equal(system2(binary, c("-i", shQuote(sprintf("%s-s%02d.tc", prefix, taus[k])), "-o", shQuote(res))), 0L)
      bytes <- readBin(res, "raw", file.size(res))
      expect_identical(float_bytes(mse[, k]), bytes[12L + seq_len(4L * nrow(mse))],
                       info = paste("scale", taus[k], "rescale", rescale))
      results <- c(results, res)
    }
    listing <- system2(data_tool, c("show", "--multiscale", shQuote(results)), stdout = TRUE, stderr = FALSE)
    shown <- utils::read.csv(text = listing)
    expect_identical(unname(complexity_index(mse)), single(shown$complexity_index))
  }
}

# The Python module gives the same bits for every method.
if (nzchar(python)) {
  tc <- file.path(scratch, "python.tc")
  write_time_courses(tc, course)
  out <- file.path(scratch, "python")
  script <- file.path(scratch, "multiscale.py")
  writeLines(c("import sys, numpy as np, nquillet",
               "courses, _ = nquillet.read_time_courses(sys.argv[1])",
               "for method in ('coarse', 'composite', 'refined-composite'):",
               "    for rescale in (False, True):",
               "        mse = nquillet.multiscale_entropy(courses, scales=[1, 2, 3, 5, 8, 13, 40], method=method, rescale=rescale)",
               "        mse.astype('<f4').tofile(f'{sys.argv[2]}-{method}-{int(rescale)}.bin')",
               "mse = nquillet.multiscale_entropy(courses, scales=[1, 2, 3, 5], method='refined-composite', delay=2)",
               "mse.astype('<f4').tofile(sys.argv[2] + '-delay.bin')",
               "for delay in (1, 4):",
               "    counts = nquillet.match_counts(courses, m=3, r=0.3, delay=delay)",
               "    np.stack([counts.pairs_m, counts.pairs_m1, counts.templates]).astype('<f8').tofile(f'{sys.argv[2]}-counts-{delay}.bin')",
               "    np.stack(nquillet.entropy(courses, delay=delay)).astype('<f4').tofile(f'{sys.argv[2]}-entropy-{delay}.bin')"),
             script)
  status <- system2(python, c(shQuote(script), shQuote(tc), shQuote(out)),
                    env = paste0("PYTHONPATH=", shQuote(Sys.getenv("NQUILLET_PYTHONPATH"))))
  expect_equal(status, 0L)
  for (method in c("coarse", "composite", "refined-composite")) {
    for (rescale in c(FALSE, TRUE)) {
      mse <- multiscale_entropy(course, scales = c(1, 2, 3, 5, 8, 13, 40), method = method, rescale = rescale)
      file <- sprintf("%s-%s-%d.bin", out, method, rescale)
      expect_identical(float_bytes(t(mse)), readBin(file, "raw", file.size(file)),
                       info = paste(method, "rescale", rescale))
    }
  }
  mse <- multiscale_entropy(course, scales = c(1, 2, 3, 5), method = "refined-composite", delay = 2)
  expect_identical(float_bytes(t(mse)), readBin(paste0(out, "-delay.bin"), "raw", 1e4))
  for (delay in c(1, 4)) {
    counts <- match_counts(course, m = 3, r = 0.3, delay = delay)
    expect_identical(readBin(sprintf("%s-counts-%d.bin", out, delay), "double", 9L, endian = "little"),
                     c(counts$pairs_m, counts$pairs_m1, counts$templates), info = paste("delay", delay))
    both <- entropy(course, delay = delay)
    expect_identical(float_bytes(c(both$sample_entropy, both$approximate_entropy)),
                     readBin(sprintf("%s-entropy-%d.bin", out, delay), "raw", 1e4), info = paste("delay", delay))
  }
}

unlink(scratch, recursive = TRUE)
