\name{read_time_courses}
\alias{read_time_courses}
\alias{write_time_courses}
\title{Read and write nQuillet's time-course files}
\description{
Reads a time-course file of the \code{nQuillet} tool, or writes one through the tools' output
module: the file is written whole or not at all (a regular file goes to a temporary file beside
it, renamed into place only when complete).
}
\usage{
read_time_courses(path)
write_time_courses(path, x, scale = "sd")
}
\arguments{
  \item{path}{The file's name.}
  \item{x}{The courses, as \code{\link{entropy}} takes them: a vector (one course), a matrix or
    data frame (one course per column), a \code{ts} or \code{mts}. Each sample is rounded once to
    single precision; missing samples are written as \code{NaN}.}
  \item{scale}{The scale value of each course, as \code{\link{entropy}} takes it: \code{"sd"}
    (population standard deviation over the finite samples, as \code{nQuillet-data pack}
    writes it), \code{"sd1"}, \code{"one"}, a number or one value per course.}
}
\value{
\code{read_time_courses}: a list of \code{courses}, a matrix with one course per column, and
\code{scales}, the scale value of each course. \code{write_time_courses}: \code{path},
invisibly.
}
\section{Errors}{
A file that cannot be read or written, or is malformed, gives an error of class
\code{nquillet_file_error} (and \code{nquillet_error}) whose message is the line the tools print,
such as \code{"in.tc: truncated header: 6 of 8 bytes"}; its \code{errno} field holds the system's
error number, 0 when the file itself is at fault.
}
\seealso{\code{\link{entropy}}, \code{\link{read_results}}}
\examples{
courses <- read_time_courses(system.file("extdata", "regularity.tc", package = "nquillet"))
dim(courses$courses)
entropy(courses$courses, scale = courses$scales)
file <- tempfile(fileext = ".tc")
write_time_courses(file, cbind(a = sin(1:500), b = cos(1:500)))
read_time_courses(file)$scales
unlink(file)
}
