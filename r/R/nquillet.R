# Sample entropy and approximate entropy of time courses, bit for bit as nQuillet computes them.
# This half checks and shapes R's arguments and raises R's conditions; the compiled half
# (src/glue.cpp) runs the engine and io.

.nq_condition <- function(message, class, call = NULL, ...) {
  structure(class = c(class, "nquillet_error", "error", "condition"),
            list(message = message, call = call, ...))
}

.nq_stop <- function(message, class = "nquillet_argument_error") {
  stop(.nq_condition(message, class))
}

# A refused file, in the line the tools print; errno 0 when the file itself is at fault.
.nq_refused <- function(outcome) {
  if (!is.null(outcome$failure)) {
    stop(.nq_condition(outcome$failure, "nquillet_file_error", errno = outcome$errno))
  }
  outcome
}

.nq_warn <- function(message) {
  warning(warningCondition(message, class = "nquillet_warning"))
}

.nq_largest_length <- 2147483647

# The courses of x: its numbers as doubles, t samples per course and s courses, course after course
# as R holds a matrix's columns (x itself where it holds doubles: the compiled half reads them in
# place), and the courses' names.
.nq_courses <- function(x) {
  if (is.data.frame(x)) {
    for (name in names(x)) {
      column <- x[[name]]
      if (!(is.numeric(column) && !is.factor(column))) {
        .nq_stop(sprintf("x holds %s values in the column '%s', not numbers", class(column)[1L], name))
      }
    }
    samples <- if (length(x) == 0L) numeric(0) else as.double(unlist(x, use.names = FALSE))
    return(list(samples = samples, t = nrow(x), s = length(x), names = names(x), vector = FALSE))
  }
  if (!is.numeric(x) || is.factor(x) || is.object(x) && !stats::is.ts(x)) {
    .nq_stop(sprintf("x holds %s values, not numbers", class(x)[1L]))
  }
  samples <- if (is.double(x)) x else as.double(x)
  if (is.null(dim(x))) {
    if (length(x) > .nq_largest_length) {
      .nq_stop(sprintf("courses of %.0f samples are longer than a time-course file holds", length(x)))
    }
    return(list(samples = samples, t = length(x), s = 1L, names = NULL, vector = TRUE))
  }
  if (length(dim(x)) != 2L) .nq_stop(sprintf("x has %d dimensions; it takes a vector or a matrix", length(dim(x))))
  list(samples = samples, t = nrow(x), s = ncol(x), names = colnames(x), vector = FALSE)
}

.nq_course_name <- function(courses, k) {
  if (courses$vector) "x"
  else if (!is.null(courses$names)) sprintf("course '%s'", courses$names[k])
  else sprintf("course %d", k)
}

.nq_number <- function(value, what) {
  if (!is.numeric(value) || length(value) != 1L || is.object(value)) {
    .nq_stop(sprintf("%s takes one number, not %s", what, paste(deparse(value), collapse = " ")))
  }
  as.double(value)
}

# The rule for the scale values (0 given, 1 population sd, 2 sample sd) and the given values.
.nq_scales <- function(scale, s) {
  if (is.character(scale) && length(scale) == 1L && !is.na(scale)) {
    rule <- match(scale, c("sd", "sd1", "one"))
    if (is.na(rule)) {
      .nq_stop(sprintf("scale takes \"sd\", \"sd1\" or \"one\", a number, or one value per course, not \"%s\"", scale))
    }
    if (rule == 3L) return(list(rule = 0L, values = rep(1, s)))
    return(list(rule = rule, values = numeric(0)))
  }
  if (!is.numeric(scale) || is.object(scale)) {
    .nq_stop("scale takes \"sd\", \"sd1\" or \"one\", a number, or one value per course")
  }
  if (length(scale) == 1L) return(list(rule = 0L, values = rep(as.double(scale), s)))
  if (length(scale) != s) .nq_stop(sprintf("%d scale values for %d courses", length(scale), s))
  list(rule = 0L, values = as.double(scale))
}

.nq_whole <- function(value, what) {
  value <- .nq_number(value, what)
  if (is.na(value) || value != trunc(value)) .nq_stop(sprintf("%s takes a whole number, not %s", what, format(value)))
  value
}

# m as the engine takes it: 2 or more. The tool raises smaller values to 2; a call here is refused
# instead, as the Python module refuses it, so that no one takes an estimate at 2 for one at the m
# asked for. Beyond int32 nothing is long enough.
.nq_dimension <- function(m) {
  m <- .nq_whole(m, "m")
  if (m < .nq_least_dimension()) .nq_stop(.nq_dimension_below_least(format(m, scientific = FALSE)))
  as.integer(min(m, .nq_largest_length))
}

# 0: as many as the process may use cores; the compiled half never starts more than those cores
# or than the courses.
.nq_threads <- function(threads) {
  threads <- .nq_whole(threads, "threads")
  if (threads < 0) {
    .nq_stop(sprintf("threads takes 0 (all cores) or a number of threads, not %s", format(threads, scientific = FALSE)))
  }
  as.integer(min(threads, .nq_largest_length))
}

# The samples between a template's components: 1 (the tool's templates) or more.
.nq_delay <- function(delay) {
  delay <- .nq_whole(delay, "delay")
  if (delay < 1) {
    .nq_stop(sprintf("delay takes 1 or more samples between a template's components, not %s",
                     format(delay, scientific = FALSE)))
  }
  # Beyond every course's length: refused as too short.
  as.integer(min(delay, .nq_largest_length))
}

# Courses of t samples need at least m * delay.
.nq_refuse_short <- function(t, m, delay) {
  if (t < as.double(m) * delay) .nq_stop(.nq_shorter_than_dimension(t, m, delay))
}

.nq_missing <- function(na) {
  na <- if (identical(na, c("fail", "omit", "propagate"))) "fail" else na
  if (!is.character(na) || length(na) != 1L || is.na(match(na, c("fail", "omit", "propagate")))) {
    .nq_stop(sprintf("na takes \"fail\", \"omit\" or \"propagate\", not %s", paste(deparse(na), collapse = " ")))
  }
  na
}

# Everything a measurement takes, checked: the courses, m, r, delay, na, threads and the scale values.
.nq_arguments <- function(x, m, r, scale, delay, na, threads) {
  courses <- .nq_courses(x)
  m <- .nq_dimension(m)
  delay <- .nq_delay(delay)
  r <- .nq_number(r, "r")
  na <- .nq_missing(na)
  threads <- .nq_threads(threads)
  t <- courses$t
  s <- courses$s
  scales <- .nq_scales(scale, s)
  if (s > 0L) .nq_refuse_short(t, m, delay)
  list(courses = courses, m = m, delay = delay, r = r, na = na, missing = match(na, c("fail", "omit", "propagate")) - 1L,
       threads = threads, scales = scales, t = t, s = s)
}

# The error for course k holding a missing or non-finite sample at `position` (both 1-based).
.nq_fail_missing <- function(courses, k, position) {
  given <- .subset(courses$samples, (k - 1) * courses$t + position)
  what <- if (is.na(given) && !is.nan(given)) "NA"
          else if (is.nan(given)) "NaN"
          else if (is.infinite(given)) format(given)
          else sprintf("%s, beyond single precision,", format(given, digits = 17L))
  .nq_stop(sprintf(paste0("%s holds %s at position %d; na = \"propagate\" gives NA for such courses, ",
                          "na = \"omit\" measures them with the missing samples left out of the distance"),
                   .nq_course_name(courses, k), what, position), "nquillet_missing_value_error")
}

# Raises what stopped one call of the compiled half.
.nq_checked <- function(outcome, arguments) {
  if (outcome$out_of_memory) {
    .nq_stop(sprintf("cannot obtain memory for the counts of courses of %d samples", arguments$t),
             "nquillet_memory_error")
  }
  if (outcome$bad_course > 0) .nq_fail_missing(arguments$courses, outcome$bad_course, outcome$bad_position)
  outcome
}

# The courses that na = "propagate" leaves unmeasured: those holding a sample that is NaN or
# infinite once rounded to single precision.
.nq_propagated <- function(arguments) {
  if (arguments$na != "propagate") return(rep(FALSE, arguments$s))
  .nq_non_finite(arguments$courses$samples, arguments$t) > 0L
}

# The warnings about the courses measured, each once per call; `rounding` as the compiled half
# found it.
.nq_warnings <- function(arguments, rounding) {
  if (arguments$s == 0L) return(invisible())
  short <- .nq_short_courses_warning(arguments$t)
  if (nzchar(short)) .nq_warn(short)
  .nq_warn_rounding(rounding, arguments$courses)
}

# One call of the compiled half: the two estimates, or with `count` the two pair counts, of every
# course; NA for those that na = "propagate" leaves unmeasured.
.nq_run <- function(arguments, count) {
  outcome <- .nq_checked(.nq_batch_glue(arguments$courses$samples, arguments$t, arguments$m,
                                        arguments$delay, arguments$r, arguments$scales$rule, as.double(arguments$scales$values),
                                        arguments$missing, arguments$threads, count), arguments)
  propagated <- .nq_propagated(arguments)
  outcome$first[propagated] <- NA_real_
  outcome$second[propagated] <- NA_real_
  .nq_warnings(arguments, outcome$rounding)
  outcome
}

.nq_measure <- function(x, m, r, scale, delay, na, threads) {
  arguments <- .nq_arguments(x, m, r, scale, delay, na, threads)
  outcome <- .nq_run(arguments, count = FALSE)
  list(sample_entropy = outcome$first, approximate_entropy = outcome$second, names = arguments$courses$names,
       vector = arguments$courses$vector, m = arguments$m, r = .nq_single(arguments$r))
}

# Warns when rounding to single precision leaves a course with fewer than half its distinct
# values (a large offset such as 1e8 plus unit noise, or timestamps), so that the estimates see a
# coarser course than the one given. `loss` is what the compiled half found (.nq_rounding_loss).
.nq_warn_rounding <- function(loss, courses) {
  if (loss$courses == 0) return(invisible())
  lost <- loss$courses
  more <- if (lost > 1) sprintf(" (and %.0f more course%s likewise)", lost - 1, if (lost > 2) "s" else "") else ""
  .nq_warn(sprintf(paste0("rounding to single precision leaves %s with %.0f distinct values of %.0f%s, and the ",
                          "estimates see only those: subtract an offset, such as each course's mean or first ",
                          "value, before measuring"),
                   .nq_course_name(courses, loss$course), loss$after, loss$before, more))
}

# r as the result file records it: rounded once to single precision.
.nq_single <- function(value) readBin(writeBin(value, raw(), size = 4L, endian = "little"), "double", n = length(value),
                                       size = 4L, endian = "little")

.nq_named <- function(measured, which) {
  values <- measured[[which]]
  if (!is.null(measured$names)) names(values) <- measured$names
  values
}

.nq_course_labels <- function(names, s) if (!is.null(names)) names else seq_len(s)

sample_entropy <- function(x, m = 2, r = 0.2, scale = "sd", delay = 1, na = c("fail", "omit", "propagate"),
                           threads = 1) {
  .nq_named(.nq_measure(x, m, r, scale, delay, na, threads), "sample_entropy")
}

approximate_entropy <- function(x, m = 2, r = 0.2, scale = "sd", delay = 1, na = c("fail", "omit", "propagate"),
                                threads = 1) {
  .nq_named(.nq_measure(x, m, r, scale, delay, na, threads), "approximate_entropy")
}

entropy <- function(x, m = 2, r = 0.2, scale = "sd", delay = 1, na = c("fail", "omit", "propagate"), threads = 1) {
  measured <- .nq_measure(x, m, r, scale, delay, na, threads)
  s <- length(measured$sample_entropy)
  data.frame(course = .nq_course_labels(measured$names, s), m = rep(measured$m, s), r = rep(measured$r, s),
             sample_entropy = measured$sample_entropy, approximate_entropy = measured$approximate_entropy,
             stringsAsFactors = FALSE)
}

match_counts <- function(x, m = 2, r = 0.2, scale = "sd", delay = 1, na = c("fail", "omit", "propagate"),
                         threads = 1) {
  arguments <- .nq_arguments(x, m, r, scale, delay, na, threads)
  outcome <- .nq_run(arguments, count = TRUE)
  s <- arguments$s
  data.frame(course = .nq_course_labels(arguments$courses$names, s), pairs_m = outcome$first,
             pairs_m1 = outcome$second, templates = rep(arguments$t - as.double(arguments$m) * arguments$delay, s),
             stringsAsFactors = FALSE)
}

# The scales of a multiscale measurement: whole numbers of 1 or more, ascending, each once.
.nq_scale_list <- function(scales) {
  if (!is.numeric(scales) || is.object(scales) || anyNA(scales)) {
    .nq_stop(sprintf("scales takes whole numbers, not %s", paste(deparse(scales), collapse = " ")))
  }
  if (length(scales) == 0L) .nq_stop("scales names no scale")
  if (any(scales != trunc(scales))) .nq_stop(sprintf("scales takes whole numbers, not %s", format(scales[scales != trunc(scales)][1L])))
  if (scales[1L] < 1) .nq_stop(sprintf("scales takes scales of 1 or more, not %s", format(scales[1L], scientific = FALSE)))
  later <- which(diff(scales) <= 0)
  if (length(later) > 0L) {
    k <- later[1L]
    .nq_stop(sprintf("scales must ascend, each scale once: %s follows %s", format(scales[k + 1L], scientific = FALSE),
                     format(scales[k], scientific = FALSE)))
  }
  last <- scales[length(scales)]
  if (last > .nq_largest_length) .nq_stop(sprintf("scale %s is larger than any course", format(last, scientific = FALSE)))
  as.integer(scales)
}

.nq_methods <- c("coarse", "composite", "refined-composite")

multiscale_entropy <- function(x, scales = 1:20, m = 2, r = 0.2, scale = "sd",
                               method = c("coarse", "composite", "refined-composite"), rescale = FALSE,
                               delay = 1, na = c("fail", "omit", "propagate"), threads = 1) {
  if (!is.logical(rescale) || length(rescale) != 1L || is.na(rescale)) .nq_stop("rescale takes TRUE or FALSE")
  if (rescale && !missing(scale)) {
    # The coarse-grained course's own standard deviation replaces the scale value: a given one
    # would be silently dropped.
    .nq_stop(paste0("rescale takes each coarse-grained course's standard deviation as its scale value: ",
                    "give r alone, not scale"))
  }
  method <- if (identical(method, .nq_methods)) "coarse" else method
  if (!is.character(method) || length(method) != 1L || is.na(match(method, .nq_methods))) {
    .nq_stop(sprintf("method takes \"coarse\", \"composite\" or \"refined-composite\", not %s",
                     paste(deparse(method), collapse = " ")))
  }
  taus <- .nq_scale_list(scales)
  arguments <- .nq_arguments(x, m, r, scale, delay, na, threads)
  samples <- arguments$courses$samples
  t <- arguments$t
  s <- arguments$s
  bad <- rep(FALSE, s)
  if (arguments$na != "omit" && s > 0L) {
    # Decided on the original course: "propagate" gives NA at every scale.
    positions <- .nq_non_finite(samples, t)
    first <- which(positions > 0L)
    if (length(first) > 0L && arguments$na == "fail") .nq_fail_missing(arguments$courses, first[1L], positions[first[1L]])
    bad <- positions > 0L
  }
  # The tolerance comes from each original course unless the coarse-grained ones are rescaled.
  original <- if (arguments$scales$rule == 0L) arguments$scales$values
              else .nq_scale_values(samples, t, FALSE, arguments$scales$rule)
  result <- matrix(NA_real_, nrow = s, ncol = length(taus))
  for (column in seq_along(taus)) {
    tau <- taus[column]
    offsets <- if (method == "coarse") 0L else seq_len(tau) - 1L
    total <- numeric(s)
    pairs_m <- numeric(s)
    pairs_m1 <- numeric(s)
    for (offset in offsets) {
      coarse <- .nq_coarse_grain(samples, t, tau, offset)
      grained <- nrow(coarse)
      if (grained < as.double(arguments$m) * arguments$delay) {
        # No template at all: undefined, as the engine's 0 / 0.
        total <- total + NaN
        next
      }
      values <- if (rescale) .nq_scale_values(as.double(coarse), grained, TRUE, 1L) else original
      refined <- method == "refined-composite"
      outcome <- .nq_checked(.nq_batch_glue(as.double(coarse), grained, arguments$m, arguments$delay, arguments$r,
                                            0L, values, arguments$missing, arguments$threads, refined), arguments)
      if (refined) {
        pairs_m <- pairs_m + outcome$first
        pairs_m1 <- pairs_m1 + outcome$second
      } else {
        total <- total + outcome$first
      }
    }
    result[, column] <- if (method == "refined-composite") .nq_sample_entropy_of_pairs(pairs_m, pairs_m1)
                        else if (method == "composite") .nq_single(total / tau)
                        else .nq_single(total)
  }
  result[bad, ] <- NA_real_
  .nq_warnings(arguments, .nq_rounding_loss(samples, t))
  columns <- paste0("sampen_s", taus)
  if (arguments$courses$vector) return(stats::setNames(result[1L, ], columns))
  dimnames(result) <- list(arguments$courses$names, columns)
  result
}

complexity_index <- function(entropies) {
  if (is.data.frame(entropies)) {
    for (name in names(entropies)) {
      if (!is.numeric(entropies[[name]]) || is.factor(entropies[[name]])) {
        .nq_stop(sprintf("entropies holds %s values in the column '%s', not numbers", class(entropies[[name]])[1L], name))
      }
    }
    rows <- row.names(entropies)
    entropies <- matrix(as.double(unlist(entropies, use.names = FALSE)), nrow = nrow(entropies))
    rownames(entropies) <- rows
  }
  if (!is.numeric(entropies) || is.factor(entropies) || is.object(entropies)) {
    .nq_stop(sprintf("entropies holds %s values, not numbers", class(entropies)[1L]))
  }
  one <- is.null(dim(entropies))
  if (!one && length(dim(entropies)) != 2L) {
    .nq_stop(sprintf("entropies has %d dimensions; it takes a vector or a matrix", length(dim(entropies))))
  }
  values <- if (one) matrix(as.double(entropies), nrow = 1L) else entropies
  # Each value as single precision holds it, added in double over the scales in order.
  total <- numeric(nrow(values))
  for (k in seq_len(ncol(values))) total <- total + .nq_single(as.double(values[, k]))
  total <- .nq_single(total)
  if (!one) names(total) <- rownames(values)
  total
}

.nq_path <- function(path) {
  if (!is.character(path) || length(path) != 1L || is.na(path) || !nzchar(path)) {
    .nq_stop("path takes one file name")
  }
  enc2native(path.expand(path))
}

read_time_courses <- function(path) {
  file <- .nq_refused(.nq_read_time_courses(.nq_path(path)))
  list(courses = file$courses, scales = file$scales)
}

write_time_courses <- function(path, x, scale = "sd") {
  path <- .nq_path(path)
  courses <- .nq_courses(x)
  scales <- .nq_scales(scale, courses$s)
  .nq_refused(.nq_write_time_courses(path, courses$samples, courses$t, courses$s, scales$rule, scales$values))
  invisible(path)
}

read_results <- function(path) {
  file <- .nq_refused(.nq_read_results(.nq_path(path)))
  s <- length(file$sample_entropy)
  data.frame(course = seq_len(s), m = rep(file$m, s), r = rep(file$r, s),
             sample_entropy = file$sample_entropy, approximate_entropy = file$approximate_entropy)
}
