// Per-thread structured-exception translator for GCC-built code.
//
// The runtime's _set_se_translator serves only MSVC frames, so the hook is provided
// here: while a translator is installed on a thread, a hardware fault on that thread
// is handed to the translator, whose C++ throw then unwinds normally. Code that runs
// under the translator is compiled with -fnon-call-exceptions, so that a faulting
// instruction is a throw site and destructors of its frame run.
//
// Frames of other toolchains carry no DWARF unwind data; a fault inside them cannot
// unwind. Calls into such code go through CallForeign: a fault in it resumes at that
// call, skipping only the foreign frames, and is thrown from there.
#pragma once
#include <windows.h>

#include <type_traits>

#include "utils/Win32Exception.h"

namespace OrvikUtils {

using SeTranslatorFunction = void (*)(unsigned int code, EXCEPTION_POINTERS* pointers);

// Installs a translator for the calling thread only (null removes it) and returns the
// one it replaces, as _set_se_translator does.
SeTranslatorFunction SetSeTranslator(SeTranslatorFunction translator);

// Installs a translator for the life of the scope and then puts the previous one back.
class CSeTranslatorScope {
public:
    explicit CSeTranslatorScope(SeTranslatorFunction translator = TranslateStructuredException)
        : m_previous(SetSeTranslator(translator)) {}
    CSeTranslatorScope(const CSeTranslatorScope&) = delete;
    CSeTranslatorScope& operator=(const CSeTranslatorScope&) = delete;
    ~CSeTranslatorScope() { SetSeTranslator(m_previous); }

private:
    SeTranslatorFunction m_previous;
};

namespace detail {
void CallForeignErased(void (*invoke)(void*), void* callable);
}

// Runs `call` (which calls into foreign code); a fault inside the foreign code, while a
// translator is installed, comes out of here as the translator's exception.
template <typename Call>
void CallForeign(Call&& call) {
    using Callable = std::remove_reference_t<Call>;
    detail::CallForeignErased([](void* callable) { (*static_cast<Callable*>(callable))(); },
                              const_cast<void*>(static_cast<const void*>(&call)));
}

}  // namespace OrvikUtils
