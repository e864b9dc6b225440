#pragma once

// Per-line work that the line loops must fold in, whatever the compiler's own judgement of its
// size, and rare work that must stay out of them.
#if defined(__GNUC__) || defined(__clang__)
#define TEXTIO_INLINE __attribute__((always_inline))
#define TEXTIO_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define TEXTIO_INLINE
#define TEXTIO_NOINLINE __declspec(noinline)
#else
#define TEXTIO_INLINE
#define TEXTIO_NOINLINE
#endif
