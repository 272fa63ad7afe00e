\name{nquillet-package}
\alias{nquillet-package}
\alias{nquillet}
\docType{package}
\title{Sample entropy and approximate entropy, bit for bit as nQuillet}
\description{
The engine of the \code{nQuillet} tool for R: \code{\link{sample_entropy}},
\code{\link{approximate_entropy}} and \code{\link{entropy}} give, for the same samples, scale
values, \code{m} and \code{r}, the bits of the tool's result file; \code{\link{match_counts}} gives
the pair counts behind the sample entropy, for pooling over segments;
\code{\link{multiscale_entropy}} and \code{\link{complexity_index}} measure coarse-grained
courses as \code{nQuillet-data coarse-grain} makes them; \code{\link{read_time_courses}},
\code{\link{write_time_courses}} and \code{\link{read_results}} read and write the tool's files.
}
\examples{
entropy(cbind(sine = sin(seq_len(1000) * 2 * pi / 50)))
}
