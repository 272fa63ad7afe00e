\name{multiscale_entropy}
\alias{multiscale_entropy}
\alias{complexity_index}
\title{Multiscale sample entropy and the complexity index}
\description{
The sample entropy of every course of \code{x} at several scales of coarse-graining, by the
very code \code{nQuillet-data coarse-grain} runs, and the complexity index, their sum over the
scales.
}
\usage{
multiscale_entropy(x, scales = 1:20, m = 2, r = 0.2, scale = "sd",
                   method = c("coarse", "composite", "refined-composite"), rescale = FALSE,
                   delay = 1, na = c("fail", "omit", "propagate"), threads = 1)
complexity_index(entropies)
}
\arguments{
  \item{x, m, r, threads}{As for \code{\link{sample_entropy}}.}
  \item{scales}{The scales \eqn{\tau}, whole numbers of 1 or more, ascending, each once; scale
    1 is the course itself.}
  \item{scale}{As for \code{\link{sample_entropy}}, taken from the original course: the
    tolerance is \code{r} times each course's scale value, the same at every scale, as
    \code{coarse-grain} keeps each course's scale value.}
  \item{method}{\code{"coarse"}: the sample entropy of the course coarse-grained from its first
    sample, the same bits as \code{nQuillet-data coarse-grain}, \code{nQuillet} on each file
    and \code{show --multiscale}. \code{"composite"}: the mean of the sample entropies of the
    \eqn{\tau} courses coarse-grained from offsets \eqn{0, \dots, \tau - 1}, summed in double
    precision in ascending offset, divided by \eqn{\tau} and rounded once to single precision
    (\code{NaN} or \code{Inf} when any offset's is). \code{"refined-composite"}: the pair counts
    of \code{\link{match_counts}} of the \eqn{\tau} courses added, and one logarithm taken as
    the engine forms a sample entropy (the ratio of the sums in single precision, its logarithm
    in double, rounded once); it stays defined where single offsets have no match of length
    \code{m + 1} (short courses at large scales). At scale 1 all three give
    \code{sample_entropy}.}
  \item{rescale}{\code{TRUE}: each coarse-grained course's own population standard deviation
    (over all its samples, as \code{coarse-grain --rescale} takes it) is its scale value instead
    of the original course's; refused with \code{scale}, which it would replace.}
  \item{delay}{As for \code{\link{sample_entropy}}, for the templates of each coarse-grained
    course: the delay is counted in coarse-grained samples (\code{delay * tau} samples of the
    original course). The original course needs at least \code{m * delay} samples; a scale at
    which a coarse-grained course has fewer gives \code{NaN}.}
  \item{na}{As for \code{\link{sample_entropy}}, decided on the original course:
    \code{"propagate"} gives \code{NA} at every scale; \code{"omit"} coarse-grains the course as
    it is (a window holding a missing sample has a missing mean, left out of the distance as
    any missing sample).}
  \item{entropies}{What \code{multiscale_entropy} returns: a vector over the scales (one
    course), or a matrix or data frame of one row per course and one column per scale.}
}
\value{
\code{multiscale_entropy}: for one course (a vector or \code{ts}), a vector of one value per
scale; for several, a matrix of one row per course (named by the columns of \code{x}) and one
column per scale. The columns are named \code{sampen_s<tau>}, as \code{show --multiscale} names
them. Every value is a single-precision one. A scale at which a coarse-grained course has fewer
than \code{m * delay} samples gives \code{NaN} (no templates), as do the degenerate cases of
\code{\link{sample_entropy}}.

\code{complexity_index}: one value per course (named by the rows), each the sum over the
scales in order, in double precision of the single-precision values, rounded once to single
precision, as \code{show --multiscale} sums its \code{complexity_index} column; a \code{NaN},
\code{NA} or infinite term carries through.
}
\details{
A course of \eqn{t} samples coarse-grained at scale \eqn{\tau} from offset \eqn{k} is the means
of its consecutive, non-overlapping windows of \eqn{\tau} samples starting at sample \eqn{k}
(0-based): \eqn{\lfloor (t - k) / \tau \rfloor}{floor((t - k) / tau)} samples, each window
summed in double precision in sample order, divided by \eqn{\tau} and rounded once to single
precision; a trailing partial window is dropped.
}
\seealso{\code{\link{sample_entropy}}, \code{\link{match_counts}}}
\examples{
noise <- rnorm(3000)
multiscale_entropy(noise, scales = 1:4)
courses <- cbind(noise = noise, walk = cumsum(noise))
mse <- multiscale_entropy(courses, scales = 1:5, method = "composite")
mse
complexity_index(mse)
# Short courses at a large scale: the refined composite method stays defined.
multiscale_entropy(noise[1:300], scales = c(20, 40), method = "refined-composite")
}
