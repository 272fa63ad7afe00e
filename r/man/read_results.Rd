\name{read_results}
\alias{read_results}
\title{Read nQuillet's result files}
\description{Reads the result file that \code{nQuillet -o} writes.}
\usage{read_results(path)}
\arguments{\item{path}{The file's name.}}
\value{
A data frame with one row per course: \code{course} (its number), \code{m}, \code{r} (as the file
records them), \code{sample_entropy} and \code{approximate_entropy}.
}
\section{Errors}{
As for \code{\link{read_time_courses}}: an error of class \code{nquillet_file_error} in the
tools' words, for a file that cannot be read or whose size is not \eqn{12 + 8s} bytes.
}
\seealso{\code{\link{entropy}}, \code{\link{read_time_courses}}}
\examples{
# A result file as nQuillet writes it: s, m, r, then both estimates of each course.
file <- tempfile(fileext = ".res")
values <- entropy(cbind(sin(1:300), cos(1:300)))
writeBin(c(2L, 2L), file, size = 4L, endian = "little")
con <- file(file, "ab")
writeBin(c(values$r[1], values$sample_entropy, values$approximate_entropy), con, size = 4L, endian = "little")
close(con)
read_results(file)
unlink(file)
}
