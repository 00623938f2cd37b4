// CharUpperA's and CharLowerA's string form in the DLL: the string read to
// its NUL, then converted in place, under a structured exception frame that
// the routine puts on the thread's fs:[0] chain itself, where the system's
// functions have __try. mingw-w64's gcc has no __try for 32-bit code, so the
// two passes are written in assembly: the handler must know which
// instructions touch the string and which registers say the bytes they
// touch.
//
// The handler takes back an access violation only when an instruction of
// the two passes raised it, at a byte of the string that the instruction's
// turn touches, and only while the exception is dispatched (not while it is
// unwound). It then resumes at the routine's end, which unlinks the frame
// and returns null. Everything else goes on to the caller's handlers as it
// came, a guard page's exception above all: the system has already made
// that page plain, and taking the exception back would hide the touch, of
// another thread's stack guard for one, which the system's functions do not
// hide either.
//
// Windows runs a handler only where the image allows it: this one lies in
// the image's code, which DEP lets run, and the image has no SafeSEH table
// (GNU ld writes none) and no IMAGE_DLLCHARACTERISTICS_NO_SEH, either of
// which would make Windows refuse it; the PE test holds the image to that.
#include <stdint.h>
#include <windows.h>

#include "kernels/string_in_place.h"

static_assert(sizeof(void *) == 4, "fs:[0] exception frames are 32-bit x86");

extern "C" {

EXCEPTION_DISPOSITION __cdecl MorvalinStringFault(EXCEPTION_RECORD *record, void *frame, CONTEXT *context,
                                                  void *dispatcher);

// Labels inside the routine below: where each pass's code begins, where the
// second one's ends, and where a fault of theirs resumes.
extern const char MorvalinStringFirstPass[], MorvalinStringSecondPass[], MorvalinStringPassesEnd[],
    MorvalinStringStopped[];

}  // extern "C"

// The routine takes the table in %eax and the string on the stack, and pops
// the string as stdcall does, so that CharUpperA and CharLowerA jump to it
// with the string where their caller put it. The first pass reads through
// %eax, four bytes a turn; the second converts from the start up to the NUL
// two bytes a turn, with %edx the NUL and %ecx the negative count of bytes
// still to go; %ebx is the table.
asm(R"(
        .text
        .p2align 4
        .globl  _MorvalinMapStringInPlace
        .def    _MorvalinMapStringInPlace;  .scl 2;  .type 32;  .endef
_MorvalinMapStringInPlace:
        pushl   %ebx
        movl    %eax, %ebx
        movl    8(%esp), %eax
        # The exception registration record, on the stack as Windows wants
        # it: the record that was first, then the handler.
        pushl   $_MorvalinStringFault
        pushl   %fs:0
        movl    %esp, %fs:0
        jmp     2f
1:      addl    $4, %eax
2:
_MorvalinStringFirstPass:
        cmpb    $0, (%eax)
        je      5f
        cmpb    $0, 1(%eax)
        je      4f
        cmpb    $0, 2(%eax)
        je      3f
        cmpb    $0, 3(%eax)
        jne     1b
        incl    %eax
3:      incl    %eax
4:      incl    %eax
5:
_MorvalinStringSecondPass:
        movl    %eax, %edx
        movl    16(%esp), %ecx
        subl    %eax, %ecx
        je      8f
        testl   $1, %ecx
        jz      7f
        movzbl  (%edx,%ecx), %eax
        movzbl  (%ebx,%eax), %eax
        movb    %al, (%edx,%ecx)
        incl    %ecx
        jz      8f
7:      movzbl  (%edx,%ecx), %eax
        movzbl  (%ebx,%eax), %eax
        movb    %al, (%edx,%ecx)
        movzbl  1(%edx,%ecx), %eax
        movzbl  (%ebx,%eax), %eax
        movb    %al, 1(%edx,%ecx)
        addl    $2, %ecx
        jnz     7b
_MorvalinStringPassesEnd:
8:      movl    16(%esp), %eax
9:      popl    %fs:0
        addl    $4, %esp
        popl    %ebx
        ret     $4
_MorvalinStringStopped:
        xorl    %eax, %eax
        jmp     9b
)");

EXCEPTION_DISPOSITION __cdecl MorvalinStringFault(EXCEPTION_RECORD *record, void * /*frame*/, CONTEXT *context,
                                                  void * /*dispatcher*/) {
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return ExceptionContinueSearch;
    if ((record->ExceptionFlags & (EXCEPTION_NONCONTINUABLE | EXCEPTION_UNWIND)) != 0) return ExceptionContinueSearch;
    if (record->NumberParameters < 2) return ExceptionContinueSearch;
    // Which pass touched the byte, and the bytes that its turn touches.
    const uintptr_t at = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
    auto label = [](const char *l) { return reinterpret_cast<uintptr_t>(l); };
    uintptr_t turn, turnBytes;
    if (at >= label(MorvalinStringFirstPass) && at < label(MorvalinStringSecondPass)) {
        turn = context->Eax;
        turnBytes = 4;
    } else if (at >= label(MorvalinStringSecondPass) && at < label(MorvalinStringPassesEnd)) {
        turn = context->Edx + context->Ecx;
        turnBytes = 2;
    } else {
        return ExceptionContinueSearch;
    }
    // The byte that could not be read or written is one of the string's.
    if (record->ExceptionInformation[1] - turn >= turnBytes) return ExceptionContinueSearch;
    context->Eip = static_cast<DWORD>(label(MorvalinStringStopped));
    return ExceptionContinueExecution;
}
