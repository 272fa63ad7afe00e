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

# The courses of x: a numeric matrix of t rows, one course per column, and the courses' names.
.nq_courses <- function(x) {
  if (is.data.frame(x)) {
    for (name in names(x)) {
      column <- x[[name]]
      if (!(is.numeric(column) && !is.factor(column))) {
        .nq_stop(sprintf("x holds %s values in the column '%s', not numbers", class(column)[1L], name))
      }
    }
    names <- names(x)
    x <- if (length(x) == 0L) matrix(numeric(0), nrow = nrow(x), ncol = 0L)
         else matrix(as.double(unlist(x, use.names = FALSE)), nrow = nrow(x))
    return(list(samples = x, names = names, vector = FALSE))
  }
  if (!is.numeric(x) || is.factor(x) || is.object(x) && !stats::is.ts(x)) {
    .nq_stop(sprintf("x holds %s values, not numbers", class(x)[1L]))
  }
  if (is.null(dim(x))) {
    if (length(x) > .nq_largest_length) {
      .nq_stop(sprintf("courses of %.0f samples are longer than a time-course file holds", length(x)))
    }
    return(list(samples = matrix(as.double(x), ncol = 1L), names = NULL, vector = TRUE))
  }
  if (length(dim(x)) != 2L) .nq_stop(sprintf("x has %d dimensions; it takes a vector or a matrix", length(dim(x))))
  list(samples = matrix(as.double(x), nrow = nrow(x)), names = colnames(x), vector = FALSE)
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

.nq_dimension <- function(m) {
  m <- .nq_number(m, "m")
  if (is.na(m) || m != trunc(m)) .nq_stop(sprintf("m takes a whole number, not %s", format(m)))
  # Values below 2 are raised to 2, as the tool raises them; beyond int32 nothing is long enough.
  as.integer(min(max(m, 2), .nq_largest_length))
}

.nq_measure <- function(x, m, r, scale, na) {
  courses <- .nq_courses(x)
  m <- .nq_dimension(m)
  r <- .nq_number(r, "r")
  na <- if (identical(na, c("fail", "omit", "propagate"))) "fail" else na
  if (!is.character(na) || length(na) != 1L || is.na(match(na, c("fail", "omit", "propagate")))) {
    .nq_stop(sprintf("na takes \"fail\", \"omit\" or \"propagate\", not %s", paste(deparse(na), collapse = " ")))
  }
  samples <- courses$samples
  t <- nrow(samples)
  s <- ncol(samples)
  scales <- .nq_scales(scale, s)
  if (s > 0L && t < m) .nq_stop(.nq_shorter_than_dimension(t, m))
  outcome <- .nq_measure_courses(samples, t, m, r, scales$rule, scales$values,
                                 match(na, c("fail", "omit", "propagate")) - 1L)
  if (outcome$out_of_memory) {
    .nq_stop(sprintf("cannot obtain memory for the counts of courses of %d samples", t), "nquillet_memory_error")
  }
  if (outcome$bad_course > 0) {
    k <- outcome$bad_course
    position <- outcome$bad_position
    given <- samples[position, k]
    what <- if (is.na(given) && !is.nan(given)) "NA"
            else if (is.nan(given)) "NaN"
            else if (is.infinite(given)) format(given)
            else sprintf("%s, beyond single precision,", format(given, digits = 17L))
    .nq_stop(sprintf(paste0("%s holds %s at position %d; na = \"propagate\" gives NA for such courses, ",
                            "na = \"omit\" measures them with the missing samples left out of the distance"),
                     .nq_course_name(courses, k), what, position), "nquillet_missing_value_error")
  }
  sampen <- outcome$sample_entropy
  apen <- outcome$approximate_entropy
  sampen[outcome$propagated == 1L] <- NA_real_
  apen[outcome$propagated == 1L] <- NA_real_
  if (s > 0L) {
    short <- .nq_short_courses_warning(t)
    if (nzchar(short)) .nq_warn(short)
    .nq_check_rounding(samples, courses)
  }
  list(sample_entropy = sampen, approximate_entropy = apen, names = courses$names, vector = courses$vector,
       m = m, r = .nq_single(r))
}

# Warns when rounding to single precision leaves a course with fewer than half its distinct
# values (a large offset such as 1e8 plus unit noise, or timestamps), so that the estimates see a
# coarser course than the one given. A course is looked at only when rounding may move one of its
# samples by more than a millionth of its range (half single precision's spacing at its largest
# magnitude). Missing samples are left out.
.nq_check_rounding <- function(samples, courses) {
  finite <- is.finite(samples)
  if (!any(finite)) return(invisible())
  high <- apply(ifelse(finite, samples, -Inf), 2L, max)
  low <- apply(ifelse(finite, samples, Inf), 2L, min)
  largest <- pmax(abs(high), abs(low))
  spacing <- 2^(floor(log2(largest)) - 23)
  checked <- which(is.finite(largest) & largest > 0 & spacing / 2 > 1e-6 * (high - low))
  lost <- integer(0)
  counts <- list()
  for (k in checked) {
    given <- samples[finite[, k], k]
    before <- length(unique(given))
    after <- length(unique(.nq_single(given)))
    if (2 * after < before) {
      lost <- c(lost, k)
      counts[[length(lost)]] <- c(before, after)
    }
  }
  if (length(lost) == 0L) return(invisible())
  more <- if (length(lost) > 1L) sprintf(" (and %d more course%s likewise)", length(lost) - 1L,
                                         if (length(lost) > 2L) "s" else "") else ""
  .nq_warn(sprintf(paste0("rounding to single precision leaves %s with %d distinct values of %d%s, and the ",
                          "estimates see only those: subtract an offset, such as each course's mean or first ",
                          "value, before measuring"),
                   .nq_course_name(courses, lost[1L]), counts[[1L]][2L], counts[[1L]][1L], more))
}

# r as the result file records it: rounded once to single precision.
.nq_single <- function(value) readBin(writeBin(value, raw(), size = 4L, endian = "little"), "double", n = length(value),
                                       size = 4L, endian = "little")

.nq_measure_courses <- function(samples, t, m, r, rule, scales, missing) {
  .nq_measure_glue(as.double(samples), t, m, r, rule, as.double(scales), missing)
}

.nq_named <- function(measured, which) {
  values <- measured[[which]]
  if (!is.null(measured$names)) names(values) <- measured$names
  values
}

sample_entropy <- function(x, m = 2, r = 0.2, scale = "sd", na = c("fail", "omit", "propagate")) {
  .nq_named(.nq_measure(x, m, r, scale, na), "sample_entropy")
}

approximate_entropy <- function(x, m = 2, r = 0.2, scale = "sd", na = c("fail", "omit", "propagate")) {
  .nq_named(.nq_measure(x, m, r, scale, na), "approximate_entropy")
}

entropy <- function(x, m = 2, r = 0.2, scale = "sd", na = c("fail", "omit", "propagate")) {
  measured <- .nq_measure(x, m, r, scale, na)
  s <- length(measured$sample_entropy)
  course <- if (!is.null(measured$names)) measured$names else seq_len(s)
  data.frame(course = course, m = rep(measured$m, s), r = rep(measured$r, s),
             sample_entropy = measured$sample_entropy, approximate_entropy = measured$approximate_entropy,
             stringsAsFactors = FALSE)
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
  scales <- .nq_scales(scale, ncol(courses$samples))
  .nq_refused(.nq_write_time_courses(path, as.double(courses$samples), nrow(courses$samples),
                                     ncol(courses$samples), scales$rule, scales$values))
  invisible(path)
}

read_results <- function(path) {
  file <- .nq_refused(.nq_read_results(.nq_path(path)))
  s <- length(file$sample_entropy)
  data.frame(course = seq_len(s), m = rep(file$m, s), r = rep(file$r, s),
             sample_entropy = file$sample_entropy, approximate_entropy = file$approximate_entropy)
}
