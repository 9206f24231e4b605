// The stack probe, ___chkstk_ms, which the compiler calls before a function
// makes a frame of a page (4 KiB) or more, and which mingw-w64's start-up code
// calls for its alloca. Windows commits a thread's stack one page at a time,
// as the guard page below the committed part is touched: a frame that reached
// past the guard page would touch memory that is not there. The probe touches
// each page from the caller's stack pointer down to that pointer less the
// size asked for (in eax, rax on x64), top down, and changes no register
// (the flags aside): the caller then moves its stack pointer itself.
//
// The program carries it itself: it is the one thing that the start-up code
// and the program's code would otherwise take from the compiler's runtime
// library, which the program does not link.

#if defined(__x86_64__)

asm(R"(
    .text
    .globl ___chkstk_ms
    .def ___chkstk_ms; .scl 2; .type 32; .endef
___chkstk_ms:
    pushq %rcx
    pushq %rax
    leaq 24(%rsp), %rcx         # the caller's stack pointer: past the return address and the two pushes
1:  cmpq $0x1000, %rax
    jb 2f
    subq $0x1000, %rcx
    testq %rcx, (%rcx)          # touch the next page down
    subq $0x1000, %rax
    jmp 1b
2:  subq %rax, %rcx
    testq %rcx, (%rcx)          # and the page the frame ends in
    popq %rax
    popq %rcx
    ret
)");

#else

asm(R"(
    .text
    .globl ___chkstk_ms
    .def ___chkstk_ms; .scl 2; .type 32; .endef
___chkstk_ms:
    pushl %ecx
    pushl %eax
    leal 12(%esp), %ecx         # the caller's stack pointer: past the return address and the two pushes
1:  cmpl $0x1000, %eax
    jb 2f
    subl $0x1000, %ecx
    testl %ecx, (%ecx)          # touch the next page down
    subl $0x1000, %eax
    jmp 1b
2:  subl %eax, %ecx
    testl %ecx, (%ecx)          # and the page the frame ends in
    popl %eax
    popl %ecx
    ret
)");

#endif
