/*
 * ProbeStdcall: calls a function with N 32-bit arguments pushed the way a
 * stdcall caller pushes them, and reports what the callee did to the stack.
 *
 * C view (cdecl):
 *   void ProbeStdcall(const void *fn, const uint32_t *args, uint32_t count,
 *                     ProbeResult *out, uint32_t offset);
 *   offset         ESP modulo 32 as the callee finds it on entry (0, 4, ...,
 *                  28): the probe moves its stack so, whatever its own
 *                  caller's alignment. A callee that assumes more alignment
 *                  than a 4-byte-aligned caller gives it faults at some offset.
 *   out->eax       EAX after the call
 *   out->espDrift  ESP before the pushes minus ESP after the call: 0 when the
 *                  callee removed exactly its 4*count argument bytes
 *   out->ebx, esi, edi  the callee-saved registers after the call; they hold
 *                  the Probe*Sentinel values on entry to the callee
 *
 * Written in assembly because compiled code may restore ESP from EBP after a
 * call and so hide a callee that removed the wrong number of bytes.
 */
    .text
    .globl  _ProbeStdcall
    .def    _ProbeStdcall; .scl 2; .type 32; .endef
_ProbeStdcall:
    pushl   %ebp
    movl    %esp, %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    subl    $4, %esp                /* -16(%ebp): ESP before the pushes */

    movl    16(%ebp), %ecx          /* count */
    andl    $-32, %esp
    leal    4(,%ecx,4), %eax        /* the pushes and the return address... */
    addl    24(%ebp), %eax          /* ...and the offset wanted at entry */
    negl    %eax
    andl    $31, %eax
    subl    %eax, %esp              /* ESP - 4*count - 4 = offset, modulo 32 */
    movl    %esp, -16(%ebp)

    movl    12(%ebp), %edx          /* args */
1:  testl   %ecx, %ecx
    jz      2f
    decl    %ecx
    pushl   (%edx,%ecx,4)           /* last argument first: args[0] ends lowest */
    jmp     1b
2:
    movl    $0x5EB1A5ED, %ebx
    movl    $0x51DEC0DE, %esi
    movl    $0xD15EA5ED, %edi
    movl    8(%ebp), %eax
    call    *%eax

    movl    -16(%ebp), %edx
    subl    %esp, %edx              /* drift: what the callee left on the stack */
    movl    20(%ebp), %ecx          /* out */
    movl    %eax, 0(%ecx)
    movl    %edx, 4(%ecx)
    movl    %ebx, 8(%ecx)
    movl    %esi, 12(%ecx)
    movl    %edi, 16(%ecx)

    leal    -12(%ebp), %esp         /* whatever the callee did, unwind our frame */
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    ret

/*
 * StackAtEntry0 and StackAtEntry2: stdcall functions of no and of two
 * arguments that return ESP as they find it on entry, so that a test can see
 * where the probe put the stack.
 */
    .globl  _StackAtEntry0
    .def    _StackAtEntry0; .scl 2; .type 32; .endef
_StackAtEntry0:
    movl    %esp, %eax
    ret

    .globl  _StackAtEntry2
    .def    _StackAtEntry2; .scl 2; .type 32; .endef
_StackAtEntry2:
    movl    %esp, %eax
    ret     $8
