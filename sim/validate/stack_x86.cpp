#include "sim/validate/stack_x86.h"

namespace cabsim::validate {

#if defined(_WIN32) && defined(__i386__)

namespace {

struct Record {
    uint32_t eax;
    int32_t espDelta;
    uint32_t esi, edi, ebx;
};

constexpr uint32_t kEsiMark = 0x51515151u;
constexpr uint32_t kEdiMark = 0xD1D1D1D1u;
constexpr uint32_t kEbxMark = 0xB0B0B0B0u;

}  // namespace

extern "C" void __cdecl CabsimCallPushed(const void* fn, const void* args, uint32_t bytes, uint32_t misalign,
                                         Record* record);

// cdecl itself: fn, args, bytes, misalign, record at 8..24(%ebp); -16(%ebp) keeps the pre-push
// ESP. The stack is put on a 16-byte boundary minus `misalign`, the argument block is copied
// below it exactly as right-to-left pushes would lay it out, and the callee is called with
// marked callee-saved registers. Whatever the callee did to ESP, the frame pointer restores it.
asm(R"(
    .text
    .globl _CabsimCallPushed
_CabsimCallPushed:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl  $4, %esp
    andl  $-16, %esp
    subl  20(%ebp), %esp
    movl  %esp, %ebx
    movl  %ebx, -16(%ebp)
    movl  16(%ebp), %ecx
    subl  %ecx, %esp
    movl  %esp, %edi
    movl  12(%ebp), %esi
    cld
    rep movsb
    movl  8(%ebp), %eax
    movl  $0x51515151, %esi
    movl  $0xD1D1D1D1, %edi
    movl  $0xB0B0B0B0, %ebx
    call  *%eax
    movl  24(%ebp), %ecx
    movl  %eax, 0(%ecx)
    movl  %esp, %eax
    subl  -16(%ebp), %eax
    movl  %eax, 4(%ecx)
    movl  %esi, 8(%ecx)
    movl  %edi, 12(%ecx)
    movl  %ebx, 16(%ecx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

bool StackCheckAvailable() { return true; }

PushedCall CallPushed(const void* fn, const void* args, uint32_t bytes, uint32_t misalign) {
    Record r{};
    CabsimCallPushed(fn, args, bytes, misalign, &r);
    PushedCall out;
    out.eax = r.eax;
    out.espDelta = r.espDelta;
    out.calleeSavedKept = r.esi == kEsiMark && r.edi == kEdiMark && r.ebx == kEbxMark;
    return out;
}

#else

bool StackCheckAvailable() { return false; }
PushedCall CallPushed(const void*, const void*, uint32_t, uint32_t) { return PushedCall{}; }

#endif

}  // namespace cabsim::validate
