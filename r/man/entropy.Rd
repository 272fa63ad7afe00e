\name{entropy}
\alias{entropy}
\alias{sample_entropy}
\alias{approximate_entropy}
\title{Sample entropy and approximate entropy, as nQuillet computes them}
\description{
Measures every time course of \code{x} with the engine of the \code{nQuillet} tool: for the same
samples, scale values, \code{m} and \code{r} every value has the bits of the tool's result file.
}
\usage{
sample_entropy(x, m = 2, r = 0.2, scale = "sd", delay = 1, na = c("fail", "omit", "propagate"),
               threads = 1)
approximate_entropy(x, m = 2, r = 0.2, scale = "sd", delay = 1, na = c("fail", "omit", "propagate"),
                    threads = 1)
entropy(x, m = 2, r = 0.2, scale = "sd", delay = 1, na = c("fail", "omit", "propagate"), threads = 1)
}
\arguments{
  \item{x}{One course (a numeric vector or a \code{ts}) or several, one per column (a numeric
    matrix, a data frame of numeric columns, or an \code{mts}). Integer and double values are
    rounded once to single precision, as the tool's files hold them; values beyond its range
    become infinite.}
  \item{m}{Embedding dimension, a whole number: templates of length \code{m} and \code{m + 1}
    are matched, 2 or more. Values below 2 are refused (an \code{nquillet_argument_error}, in
    the Python module's words): templates of one sample are not measured. The command-line tool
    raises such values to 2; \code{m = 2} gives its results.}
  \item{r}{Tolerance factor, rounded to single precision: two templates match when their
    Chebyshev distance is at most \code{r * scale} (one single-precision multiplication). A
    \code{NaN} or negative tolerance matches nothing.}
  \item{scale}{Each course's scale value: \code{"sd"}, its population standard deviation
    (computed in double precision from the rounded samples, then rounded once, as
    \code{nQuillet-data pack} computes it); \code{"sd1"}, the same with \eqn{n - 1}, as R's
    \code{sd()}; \code{"one"}, 1; a number, for every course; or one value per course.}
  \item{delay}{The time delay \eqn{\tau}, in samples, between the components of a template, a
    whole number of 1 or more: the template starting at \eqn{i} is \eqn{x_i, x_{i+\tau}, \dots,
    x_{i+(m-1)\tau}}{x[i], x[i + tau], ..., x[i + (m - 1) tau]} at length \code{m}, with
    \eqn{x_{i+m\tau}}{x[i + m tau]} as its \eqn{(m+1)}-th component. Courses need at least
    \eqn{m \tau}{m tau} samples. The default, 1, gives the tool's templates and bits; oversampled
    signals (EEG, fMRI at a short repetition time) take a larger one, so that a template's
    components are not nearly the same sample.}
  \item{na}{What a course holding a missing (\code{NA}, \code{NaN}) or infinite sample gets:
    \code{"fail"}, an error naming the first such course and the sample's position;
    \code{"propagate"}, \code{NA} for both estimates of that course; \code{"omit"}, the course
    is measured as it is, with the tool's own rule: a missing difference is left out of the
    distance, so the other samples of two templates decide, and \code{"sd"} and \code{"sd1"}
    are taken over the finite samples. Templates with missing samples match more easily, so
    both estimates then come out lower.}
  \item{threads}{Courses measured at once, each on a thread of its own; 0: as many as the
    process may use cores. Never more threads are started than there are courses or such cores.
    The results have the same bits whatever the number.}
}
\value{
\code{sample_entropy} and \code{approximate_entropy}: one number per course, named by the
columns' names when \code{x} has them. \code{entropy}: a data frame with one row per course and
the columns \code{course} (the column's name, or its number), \code{m} (the dimension used),
\code{r} (as rounded to single precision), \code{sample_entropy} and
\code{approximate_entropy}. Every estimate is a single-precision value. Degenerate courses give
the tool's special values: \code{NaN} sample entropy when no two templates of length \code{m}
match, \code{Inf} when some do but none of length \code{m + 1}.
}
\details{
Sample entropy is \eqn{\ln(A / B)}, where \eqn{A} and \eqn{B} count the matching template pairs
of length \code{m} and \code{m + 1} among the first \eqn{t - m \tau}{t - m tau} templates (those
with an \eqn{(m+1)}-th component), self-matches never counted. Approximate entropy is
\eqn{\Phi_m - \Phi_{m+1}}, where \eqn{\Phi_k} is the mean over the templates of length \eqn{k}
(\eqn{t - (m - 1)\tau}{t - (m - 1) tau} of length \code{m}, \eqn{t - m \tau}{t - m tau} of length
\code{m + 1}) of the log of the share of templates within the tolerance (itself included).

A measurement of more than 65 536 samples in all runs on threads of its own while R's waits, so
that an interrupt (Ctrl-C, or the Stop button) ends it within a fraction of a second, with
nothing returned; a smaller one ends within a fraction of a second anyway.
}
\section{Errors and warnings}{
Errors are conditions of class \code{nquillet_error} and one of
\code{nquillet_argument_error} (for example \code{"time courses of 1 sample are shorter than
the embedding dimension 2"}, or with a delay \code{"time courses of 5 samples are shorter than
the embedding dimension 3 times the delay 2 (6 samples)"}), \code{nquillet_missing_value_error} (a missing sample under
\code{na = "fail"}) or \code{nquillet_memory_error}. Warnings, of class
\code{nquillet_warning} and each at most once per call: courses of fewer than 100 samples, in the
tools' words; and rounding to single precision that leaves a course with fewer than half its
distinct values (a large offset such as \code{1e8} plus unit noise), so that the estimates see a
coarser course than the one given.
}
\seealso{\code{\link{match_counts}} for the pair counts behind the sample entropy,
\code{\link{multiscale_entropy}}, \code{\link{read_time_courses}}, \code{\link{write_time_courses}}, \code{\link{read_results}}}
\examples{
sunspots <- read.csv(system.file("extdata", "sunspots.csv", package = "nquillet"), comment.char = "#")
entropy(sunspots)
sample_entropy(sunspots$sunactivity, m = 3, r = 0.15)
courses <- cbind(sine = sin(seq_len(1000) * 2 * pi / 50), noise = rnorm(1000))
approximate_entropy(courses, scale = "sd1", threads = 2)
sample_entropy(c(0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 4, 3), r = 1, scale = "one")
# An oversampled course: components of each template 5 samples apart.
sample_entropy(sin(seq_len(2000) / 20) + rnorm(2000, sd = 0.1), delay = 5)
}
