# The package's values against nQuillet's own result files, byte for byte, and the errors and
# warnings in the tools' words. With NQUILLET_BINARY (and NQUILLET_DATA_TOOL) naming the tools,
# generated courses and the shipped examples are run through them; without, the shipped examples
# are checked against the values the tools print for them.

library(nquillet)

binary <- Sys.getenv("NQUILLET_BINARY")
data_tool <- Sys.getenv("NQUILLET_DATA_TOOL")
scratch <- tempfile("nquillet-test")
dir.create(scratch)
regularity <- system.file("extdata", "regularity.tc", package = "nquillet")
sunspots <- system.file("extdata", "sunspots.csv", package = "nquillet")

float_bytes <- function(values) writeBin(as.double(values), raw(), size = 4L, endian = "little")
single <- function(value) readBin(float_bytes(value), "double", n = length(value), size = 4L, endian = "little")
quietly <- function(expr) suppressWarnings(expr)

# The result file nQuillet would write for these values, as bytes.
result_bytes <- function(frame) {
  c(writeBin(c(nrow(frame), frame$m[1L]), raw(), size = 4L, endian = "little"),
    float_bytes(frame$r[1L]), float_bytes(frame$sample_entropy), float_bytes(frame$approximate_entropy))
}

run_tool <- function(tc, m, r) {
  res <- tempfile("run", tmpdir = scratch, fileext = ".res")
  status <- system2(binary, c("-i", shQuote(tc), "-o", shQuote(res), "-d", m, "-r", format(r, digits = 17L)))
  expect_equal(status, 0L)
  readBin(res, "raw", file.size(res))
}

# The shipped examples, as the README shows nQuillet-data printing them.
regular <- read_time_courses(regularity)
expect_equal(dim(regular$courses), c(1000L, 4L))
measured <- entropy(regular$courses, scale = regular$scales)
expect_identical(measured$sample_entropy, single(c(0.24776787, 0.5226299, 2.2085352, 0.32513162)))
expect_identical(measured$approximate_entropy, single(c(0.26854968, 0.50709987, 1.8159637, 0.33412027)))
table <- utils::read.csv(sunspots, comment.char = "#")
spots <- entropy(table)
expect_identical(spots$course, "sunactivity")
expect_identical(spots$sample_entropy, single(0.8392237))
expect_identical(spots$approximate_entropy, single(0.79082394))
expect_identical(sample_entropy(table$sunactivity), single(0.8392237))
expect_identical(approximate_entropy(stats::ts(table$sunactivity, start = 1700)), single(0.79082394))

# Generated courses: each written as a time-course file and measured by the tool.
set.seed(20)
walk <- cumsum(stats::rnorm(700))
generated <- cbind(noise = stats::rnorm(700), walk = walk, sine = sin(seq_len(700) / 7),
                   ties = as.double(sample(0:3, 700, replace = TRUE)), constant = rep(5, 700),
                   huge = walk * 1e30, tiny = stats::rnorm(700) * 1e-30)
# tool_m: the tool raises a -d below 2 to 2, where the package refuses it.
cases <- list(list(m = 2, r = 0.2), list(m = 3, r = 0.15), list(m = 2, r = 0.5, tool_m = 1), list(m = 2, r = -1),
              list(m = 2, r = 0), list(m = 2, r = 1))
if (nzchar(binary)) {
  for (scale in list("sd", "sd1", "one", 0.7, seq_len(ncol(generated)) / 3)) {
    tc <- tempfile("generated", tmpdir = scratch, fileext = ".tc")
    write_time_courses(tc, generated, scale = scale)
    for (case in cases) {
      frame <- entropy(generated, m = case$m, r = case$r, scale = scale)
      tool_m <- if (is.null(case$tool_m)) case$m else case$tool_m
      expect_identical(result_bytes(frame), run_tool(tc, tool_m, case$r), info = paste(case, collapse = " "))
    }
  }
  # Short courses down to m + 1 and m samples, and the examples as shipped.
  for (t in c(3L, 4L, 12L)) {
    tc <- tempfile("short", tmpdir = scratch, fileext = ".tc")
    write_time_courses(tc, generated[seq_len(t), ])
    expect_identical(result_bytes(quietly(entropy(generated[seq_len(t), ], m = 3))), run_tool(tc, 3, 0.2))
  }
  expect_identical(result_bytes(entropy(regular$courses, scale = regular$scales)), run_tool(regularity, 2, 0.2))
  expect_identical(result_bytes(entropy(regular$courses, m = 4, r = 0.3, scale = regular$scales)),
                   run_tool(regularity, 4, 0.3))
  # na = "omit" measures the course as the tool measures a file holding the NaN.
  holed <- generated[, 1:3]
  holed[c(5, 90, 91), 1] <- NA
  holed[7, 2] <- NaN
  tc <- tempfile("holed", tmpdir = scratch, fileext = ".tc")
  write_time_courses(tc, holed)
  expect_identical(result_bytes(entropy(holed, na = "omit")), run_tool(tc, 2, 0.2))
  # read_results reads what the tool wrote.
  res <- tempfile("read", tmpdir = scratch, fileext = ".res")
  system2(binary, c("-i", shQuote(regularity), "-o", shQuote(res)))
  back <- read_results(res)
  expect_identical(back$sample_entropy, measured$sample_entropy)
  expect_identical(back$approximate_entropy, measured$approximate_entropy)
  expect_identical(back$m, rep(2L, 4L))
  expect_identical(back$r, rep(single(0.2), 4L))
}
if (nzchar(data_tool)) {
  # write_time_courses writes the bytes the data tool packs from the same table.
  packed <- file.path(scratch, "packed.tc")
  expect_equal(system2(data_tool, c("pack", shQuote(sunspots), shQuote(packed))), 0L)
  written <- file.path(scratch, "written.tc")
  write_time_courses(written, table)
  expect_identical(readBin(written, "raw", 1e6), readBin(packed, "raw", 1e6))
}

# One value per course, whatever holds the courses.
expect_identical(sample_entropy(generated[, "walk"]), sample_entropy(generated)[["walk"]])
expect_identical(entropy(as.data.frame(generated)), entropy(generated))
expect_identical(entropy(stats::ts(generated)), entropy(generated))
integers <- sample(-50:50, 400, replace = TRUE)
expect_identical(sample_entropy(integers), sample_entropy(as.double(integers)))
expect_identical(sample_entropy(generated, scale = "one"), sample_entropy(generated, scale = 1))
expect_identical(unname(sample_entropy(generated[, 1:2], scale = c(0.5, 2))),
                 c(sample_entropy(generated[, 1], scale = 0.5), sample_entropy(generated[, 2], scale = 2)))
# Rounded once to single precision: a double that rounds to the same float gives the same value.
expect_identical(sample_entropy(generated[, 1]), sample_entropy(single(generated[, 1])))
expect_identical(names(sample_entropy(generated)), colnames(generated))
expect_identical(entropy(generated[, 0])$sample_entropy, numeric(0))
expect_identical(entropy(generated)$m, rep(2L, ncol(generated)))
expect_identical(entropy(generated, r = 0.1)$r, rep(single(0.1), ncol(generated)))
expect_error(entropy(generated, m = 1), "^m takes 2 or more, not 1: templates of one sample are not measured$",
             class = "nquillet_argument_error")

# Missing values.
holed <- generated[, 1:2]
holed[10, 2] <- NA
expect_error(entropy(holed), class = "nquillet_missing_value_error")
expect_error(entropy(holed), paste0("^course 'walk' holds NA at position 10; na = \"propagate\" gives NA for such ",
                                    "courses, na = \"omit\" measures them with the missing samples left out of ",
                                    "the distance$"))
expect_error(sample_entropy(c(1, 2, NaN, 4)), "^x holds NaN at position 3;")
expect_error(sample_entropy(c(1, 2, -Inf, 4)), "^x holds -Inf at position 3;")
expect_error(sample_entropy(c(1, 2, 1e300, 4)), "beyond single precision, at position 3;")
expect_error(sample_entropy(unname(holed)), "^course 2 holds NA at position 10;")
propagated <- entropy(holed, na = "propagate")
expect_identical(propagated$sample_entropy[2], NA_real_)
expect_identical(propagated$sample_entropy[1], sample_entropy(holed[, 1]))
expect_true(is.finite(sample_entropy(holed[, 2], na = "omit")))

# Errors in the tools' words, each of a condition class.
expect_error(sample_entropy(1), "^time courses of 1 sample are shorter than the embedding dimension 2$",
             class = "nquillet_argument_error")
expect_error(sample_entropy(1:3, m = 4), "shorter than the embedding dimension 4")
expect_error(entropy(data.frame(a = 1:3, b = letters[1:3])), "column 'b', not numbers")
expect_error(entropy("a"), "not numbers")
expect_error(entropy(array(0, c(2, 2, 2))), "3 dimensions")
expect_error(entropy(generated, scale = "z"), "scale takes \"sd\", \"sd1\" or \"one\"")
expect_error(entropy(generated, scale = 1:2), "^2 scale values for 7 courses$")
expect_error(entropy(generated, na = "drop"), "na takes \"fail\", \"omit\" or \"propagate\"")
expect_error(entropy(generated, m = 2.5), "m takes a whole number")
expect_error(entropy(generated, r = "a"), "r takes one number")
missing_file <- file.path(scratch, "missing.tc")
expect_error(read_time_courses(missing_file), paste0("^", missing_file, ": No such file or directory$"),
             class = "nquillet_file_error")
expect_error(read_time_courses(scratch), ": Is a directory$", class = "nquillet_file_error")
truncated <- file.path(scratch, "truncated.tc")
writeBin(as.raw(1:6), truncated)
expect_error(read_time_courses(truncated), paste0("^", truncated, ": truncated header: 6 of 8 bytes$"))
expect_error(read_results(truncated), paste0("^", truncated, ": "), class = "nquillet_file_error")
errno <- tryCatch(read_time_courses(missing_file), nquillet_file_error = function(e) e$errno)
expect_equal(errno, 2L)
expect_error(write_time_courses(file.path(scratch, "no", "such.tc"), generated),
             "such.tc: No such file or directory$", class = "nquillet_file_error")
expect_error(read_time_courses(c("a", "b")), "path takes one file name")

# The short-course warning, once per call, in the tools' words.
expect_warning(entropy(generated[1:50, ]),
               "^courses of 50 samples are short for these estimates \\(fewer than 100; the usual advice is at least 10\\^m samples\\)$",
               class = "nquillet_warning")
expect_silent(entropy(generated[1:100, ]))
# Rounding that merges most of a course's values, told once per call.
offset <- cbind(a = 1e8 + generated[, "noise"], b = generated[, "noise"], c = 1e9 + generated[, "walk"])
expect_warning(entropy(offset), paste0("^rounding to single precision leaves course 'a' with [0-9]+ distinct values of ",
                                       "700 \\(and 1 more course likewise\\), and the estimates see only those: ",
                                       "subtract an offset, such as each course's mean or first value, before measuring$"),
               class = "nquillet_warning")
expect_silent(entropy(offset[, "b"]))
expect_silent(entropy(1e8 + 4 * seq_len(200)))
expect_silent(entropy(c(generated[, 1], NA, Inf), na = "omit"))
# As the Python module: a course holding an infinite sample is not looked at (nothing spaces
# values at infinity); missing ones are left out.
expect_silent(entropy(c(1e8 + generated[, "noise"], -Inf), na = "omit"))
expect_warning(entropy(c(1e8 + generated[, "noise"], NA, NaN), na = "omit"), "leaves x with [0-9]+ distinct values of 700,",
               class = "nquillet_warning")

# Written and read back: the samples rounded to single precision, the scale values as asked.
tc <- file.path(scratch, "round.tc")
write_time_courses(tc, generated[, 1:2], scale = c(1.5, 2.5))
back <- read_time_courses(tc)
expect_identical(back$courses, single(unname(generated[, 1:2])) + 0 * back$courses)
expect_identical(back$scales, c(1.5, 2.5))

unlink(scratch, recursive = TRUE)
