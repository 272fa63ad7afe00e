\name{match_counts}
\alias{match_counts}
\title{The pair counts whose ratio's logarithm is the sample entropy}
\description{
For each course, the numbers of matching template pairs at lengths \code{m} and \code{m + 1}
that \code{\link{sample_entropy}} takes the logarithm of: the engine's own counts, exact.
Studies of many short segments (epochs, beats) add them over the segments and take one
logarithm, the pooled sample entropy.
}
\usage{
match_counts(x, m = 2, r = 0.2, scale = "sd", delay = 1, na = c("fail", "omit", "propagate"),
             threads = 1)
}
\arguments{
  \item{x, m, r, scale, delay, threads}{As for \code{\link{sample_entropy}}. The tolerance is each
    course's own (\code{scale = "sd"}: its standard deviation); to pool segments at one
    tolerance, give it as a number (\code{r = 1, scale = 0.2 * sd(x)}).}
  \item{na}{As for \code{\link{sample_entropy}}; a course that \code{"propagate"} leaves
    unmeasured gets \code{NA} for both counts.}
}
\value{
A data frame with one row per course and the columns \code{course} (the column's name, or its
number), \code{pairs_m} (the pairs of templates within the tolerance at length \code{m}),
\code{pairs_m1} (those at length \code{m + 1}) and \code{templates} (\eqn{t - m \tau}{t - m tau}
with the delay \eqn{\tau}{tau}, the templates counted). The counts are doubles, as R has no 64-bit integers: whole numbers, exact below
\eqn{2^{53}}.
}
\details{
Among the first \eqn{t - m \tau}{t - m tau} templates of a course of \eqn{t} samples (each with
an \eqn{(m+1)}-th component when counted at length \code{m + 1}, so that both counts are over
the same templates; see \code{delay} in \code{\link{sample_entropy}}),
each pair is counted once and a template never with itself. For one course,
\code{log(pairs_m / pairs_m1)} is its sample entropy; \code{sample_entropy} gives it in single
precision, with the ratio formed in single precision too. Over segments,
\code{log(sum(pairs_m) / sum(pairs_m1))} is the pooled sample entropy: a per-segment estimate of
a few hundred samples is mostly noise. Drop the \code{NA} rows of \code{na = "propagate"}
first (\code{na.rm = TRUE}).
}
\seealso{\code{\link{sample_entropy}}, and \code{\link{multiscale_entropy}} whose
\code{"refined-composite"} method adds these counts over offsets.}
\examples{
segments <- matrix(rnorm(40 * 200), nrow = 200)   # 40 segments of 200 samples
counts <- match_counts(segments, r = 1, scale = 0.2)
head(counts)
log(sum(counts$pairs_m) / sum(counts$pairs_m1))    # the pooled sample entropy
one <- match_counts(segments[, 1], r = 1, scale = 0.2)
c(log(one$pairs_m / one$pairs_m1), sample_entropy(segments[, 1], r = 1, scale = 0.2))
}
