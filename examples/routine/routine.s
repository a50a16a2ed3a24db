; A routine and the harness that tests it, for vellacor-check's unit-test options.
; `multiply` multiplies A by X (unsigned, 8 bits each) and returns the 16-bit product in A
; (low byte) and X (high byte); the harness calls it with 12 and 13, stores the product at
; `product` and stops at `done`, where the test ends the run:
;
;   ca65 -g routine.s && ld65 -C raw.cfg -o routine.bin --dbgfile routine.dbg -Ln routine.lbl routine.o
;   vellacor -l0200 routine.bin routine.65d
;   vellacor-check --symbols routine.dbg --until-pc done --expect-memory product=9C00 \
;                  --expect-register A=9C --expect-cycles 300-330 routine.65d

        .setcpu "6502"
        .export start, multiply, product, done

        .segment "CODE"
start:  lda #12
        ldx #13
        jsr multiply
        sta product
        stx product + 1
done:   jmp done

; Shift and add: each bit of the multiplier, from the lowest, adds the multiplicand (shifted
; left by the bit's place) to the product. 8 passes of 26 cycles, and 25 more for each bit of
; A that is set: from start to done, 12 x 13 takes 313 cycles.
.proc multiply
        sta multiplier
        stx multiplicand
        lda #0
        sta multiplicand + 1
        sta sum
        sta sum + 1
        ldy #8
loop:   lsr multiplier
        bcc next
        clc
        lda sum
        adc multiplicand
        sta sum
        lda sum + 1
        adc multiplicand + 1
        sta sum + 1
next:   asl multiplicand
        rol multiplicand + 1
        dey
        bne loop
        lda sum
        ldx sum + 1
        rts
.endproc

        .segment "BSS"
product:      .res 2
multiplier:   .res 1
multiplicand: .res 2
sum:          .res 2
