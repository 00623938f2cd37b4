/*
 * ProbeStdcall: calls a function with N 32-bit arguments pushed the way a
 * stdcall caller pushes them, and reports what the callee did to the stack.
 *
 * C view (cdecl):
 *   void ProbeStdcall(const void *fn, const uint32_t *args, uint32_t count,
 *                     ProbeResult *out);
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
    subl    $4, %esp
    movl    %esp, -16(%ebp)         /* ESP before the pushes */

    movl    12(%ebp), %edx          /* args */
    movl    16(%ebp), %ecx          /* count */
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
