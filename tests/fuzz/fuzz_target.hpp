#pragma once
// The one entry point every fuzz target defines; libFuzzer calls it, and so does the replay
// program that runs the stored corpus under CTest.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
