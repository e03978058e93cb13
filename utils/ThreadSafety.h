// clang's thread-safety attributes (-Wthread-safety), spelt once: the static analysis builds
// logging/ with clang and proves that state is touched only with the lock that guards it.
// Other compilers see nothing.
#pragma once

#if defined(__clang__)
#  define ORVIK_TS(x) __attribute__((x))
#else
#  define ORVIK_TS(x)
#endif

#define ORVIK_CAPABILITY(name) ORVIK_TS(capability(name))
#define ORVIK_SCOPED_CAPABILITY ORVIK_TS(scoped_lockable)
#define ORVIK_GUARDED_BY(lock) ORVIK_TS(guarded_by(lock))
#define ORVIK_REQUIRES(...) ORVIK_TS(requires_capability(__VA_ARGS__))
#define ORVIK_ACQUIRE(...) ORVIK_TS(acquire_capability(__VA_ARGS__))
#define ORVIK_RELEASE(...) ORVIK_TS(release_capability(__VA_ARGS__))
#define ORVIK_ASSERT_CAPABILITY(x) ORVIK_TS(assert_capability(x))
#define ORVIK_EXCLUDES(...) ORVIK_TS(locks_excluded(__VA_ARGS__))
#define ORVIK_NO_THREAD_SAFETY_ANALYSIS ORVIK_TS(no_thread_safety_analysis)
