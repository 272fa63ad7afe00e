#pragma once
// One term of the approximate entropy's log sums, for every code that forms them: the sums'
// bits depend on this exact rounding, term after term. Internal to the engine.

namespace nq {

// single(ln(count + 1) + phi), the sum formed in double and rounded to single at every term.
inline float addLogTerm(float phi, double logTerm) {
    float sum = static_cast<float>(logTerm + static_cast<double>(phi));
    // The sum leaves here as a float: g++ 12, vectorising the terms of both sums in the AVX2
    // queries (where they are formed in the same pair of lanes), added four terms in double and
    // rounded once, which changes the sums' last bits. An empty asm it cannot look through makes
    // the rounding of each term stay.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm("" : "+x"(sum));
#elif defined(__GNUC__) && defined(__aarch64__)
    asm("" : "+w"(sum));
#endif
    return sum;
}

}  // namespace nq
