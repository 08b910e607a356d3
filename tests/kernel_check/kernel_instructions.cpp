/*
 * Builds the expected instruction texts of three routines and compares them with what the built
 * binary decodes to. Small helpers emit fragments (an x87 quotient, a packed 64-bit low product, a
 * remainder) that the kernel builders append in execution order between a shared timing prologue
 * and epilogue. The texts must be spelled exactly as DecodeRoutine renders them, since
 * CompareListing tests strings for equality. CheckKernelInstructions walks a table of routines,
 * decodes each through DecodeKernelRoutine and puts either the differences or the decoding error
 * into its report.
 */
#include "kernel_instructions.h"

#include <functional>

namespace {

const std::vector<std::uint8_t> kFmulpBytes = {0xDE, 0xC9};             // FMULP ST(1), ST(0)
const std::vector<std::uint8_t> kFdivpBytes = {0xDE, 0xF9};             // FDIVP ST(1), ST(0)
// A MOV RCX with a 64-bit immediate would render as the same text, so the bytes are pinned as
// well. 10 27 00 00 is 0x2710 in little-endian order, which is 10000.
const std::vector<std::uint8_t> kLoopCounterBytes = {0x48, 0xC7, 0xC1,  // REX.W MOV RCX, imm32
                                                     0x10, 0x27, 0x00, 0x00};

// Role registers of the low-product sequence.
const std::string kFirstFactor = "xmm0";
const std::string kSecondFactor = "xmm1";
// Has to survive the second low product in RemainderPair, which overwrites xmm0, xmm1, xmm4 and
// xmm5 and builds M*Q in xmm3.
const std::string kProduct = "xmm2";
const std::string kSubtrahend = "xmm3";
const std::string kFirstCross = "xmm4";
const std::string kSecondCross = "xmm5";

// Spells an 8-byte access the way OperandBlockFieldName does: Lane("A", 1, 0) gives Sets[1].A[0].
// Pair leaves the lane index off, as for a 16-byte access.
std::string Lane(const char* field, int set, int lane) {
    return "Sets[" + std::to_string(set) + "]." + field + "[" + std::to_string(lane) + "]";
}
std::string Pair(const char* field, int set) { return "Sets[" + std::to_string(set) + "]." + field; }
std::string QuotientLane(int set, int lane) {
    return "Quotients[" + std::to_string(set) + "][" + std::to_string(lane) + "]";
}
std::string QuotientPair(int set) { return "Quotients[" + std::to_string(set) + "]"; }

void Append(ExpectedListing& listing, const ExpectedListing& more) {
    listing.insert(listing.end(), more.begin(), more.end());
}

// FILD A, FILD B, FMULP, FILD M, FDIVP.
ExpectedListing X87QuotientHead(const std::string& a, const std::string& b, const std::string& m) {
    // FILD pushes, and the popping operations store into ST(1), which then becomes the top. For
    // 700, 700 and 100 the top goes 700, 700, 490000, 100, 4900, so one value is left for
    // X87QuotientStore to pop.
    return {{"fild qword " + a, {}},
            {"fild qword " + b, {}},
            {"fmulp st1, st0", kFmulpBytes},
            {"fild qword " + m, {}},
            {"fdivp st1, st0", kFdivpBytes}};
}
ExpectedInstruction X87QuotientStore(const std::string& q) { return {"fistp qword " + q, {}}; }

ExpectedListing X87Quotient(const std::string& a, const std::string& b, const std::string& m, const std::string& q) {
    ExpectedListing listing = X87QuotientHead(a, b, m);
    listing.push_back(X87QuotientStore(q));
    return listing;
}
ExpectedListing X87QuotientOfSet(int set, int lane) {
    return X87Quotient(Lane("A", set, lane), Lane("B", set, lane), Lane("M", set, lane), QuotientLane(set, lane));
}

ExpectedListing LowProductHead(const std::string& x, const std::string& y, const std::string& d) {
    // PMULUDQ multiplies only the low 32 bits of each 64-bit lane, so d starts as xl*yl. The full
    // factors stay in xmm0 and xmm1 for LowProductTail, and nothing may change them in between.
    return {{"movdqa " + kFirstFactor + ", xmmword " + x, {}},
            {"movdqa " + kSecondFactor + ", xmmword " + y, {}},
            {"movdqa " + d + ", " + kFirstFactor, {}},
            {"pmuludq " + d + ", " + kSecondFactor, {}}};
}
ExpectedListing LowProductTail(const std::string& d) {
    // With x = xh*2^32 + xl and y split likewise, this adds (xh*yl + yh*xl) << 32 to d. The xh*yh
    // term would be shifted by 64 bits, so it vanishes modulo 2^64. For x = y = 2^32+1, d is 1 and
    // the cross sum is 2, which gives 2^33+1.
    return {{"movdqa " + kFirstCross + ", " + kFirstFactor, {}},
            {"psrlq " + kFirstCross + ", 32", {}},
            {"pmuludq " + kFirstCross + ", " + kSecondFactor, {}},
            {"movdqa " + kSecondCross + ", " + kSecondFactor, {}},
            {"psrlq " + kSecondCross + ", 32", {}},
            {"pmuludq " + kSecondCross + ", " + kFirstFactor, {}},
            {"paddq " + kFirstCross + ", " + kSecondCross, {}},
            {"psllq " + kFirstCross + ", 32", {}},
            {"paddq " + d + ", " + kFirstCross, {}}};
}
ExpectedListing LowProduct(const std::string& x, const std::string& y, const std::string& d) {
    ExpectedListing listing = LowProductHead(x, y, d);
    Append(listing, LowProductTail(d));
    return listing;
}

// The remainder pair of one set: M*Q into the subtrahend, subtract, store.
ExpectedListing RemainderPair(int set) {
    // Needs A*B in xmm2 and both quotients of the set already stored. In lane 1, 500*700 -
    // 100*3500 is 0.
    ExpectedListing listing = LowProduct(Pair("M", set), QuotientPair(set), kSubtrahend);
    listing.push_back({"psubq " + kProduct + ", " + kSubtrahend, {}});
    listing.push_back({"movdqa xmmword " + Pair("R", set) + ", " + kProduct, {}});
    return listing;
}

ExpectedListing TimedRunPrologue() {
    // The start time goes to memory at once because the body overwrites EAX and EDX. The length is
    // 4 + 3*6 + 3 = 25 and has to stay equal to kPrologueLength, which is also the branch target
    // of the epilogue.
    ExpectedListing listing = {{"rdtsc", {}},
                               {"mov dword Stamp, eax", {}},
                               {"mov dword Stamp+4, edx", {}},
                               {"mov rcx, 10000", kLoopCounterBytes}};
    for (int set = 0; set < 3; ++set) {
        Append(listing, {{"mov qword " + Lane("A", set, 0) + ", 700", {}},
                         {"mov qword " + Lane("B", set, 0) + ", 700", {}},
                         {"mov qword " + Lane("M", set, 0) + ", 100", {}},
                         {"mov qword " + Lane("A", set, 1) + ", 500", {}},
                         {"mov qword " + Lane("B", set, 1) + ", 700", {}},
                         {"mov qword " + Lane("M", set, 1) + ", 100", {}}});
    }
    Append(listing, {{"mov qword ScalarA, 700", {}}, {"mov qword ScalarB, 700", {}}, {"mov qword ScalarM, 100", {}}});
    return listing;
}

// The count-down lands on the first instruction of the body.
ExpectedListing TimedRunEpilogue() {
    // DEC sets the zero flag that JNZ tests, so the body runs 10000 times on operands stored once.
    // SBB takes over the borrow of SUB, so the two halves form one 64-bit difference, which
    // replaces the start time in Stamp and is returned in RAX.
    return {{"dec ecx", {}},
            {"jnz @" + std::to_string(kPrologueLength), {}},  // JNE, under its other name
            {"rdtsc", {}},
            {"sub eax, dword Stamp", {}},
            {"sbb edx, dword Stamp+4", {}},
            {"mov dword Stamp, eax", {}},
            {"mov dword Stamp+4, edx", {}},
            {"mov rax, qword Stamp", {}},
            {"ret", {}}};
}

ExpectedListing ShortKernelProduct(const std::string& a, const std::string& b, const std::string& m,
                                   const std::string& q, const std::string& r) {
    // The one-operand MUL takes RAX as its other factor and overwrites RDX:RAX; only the low half
    // is used. R holds A*B until M*Q is subtracted, which has to wait for the stored quotient:
    // 490000 - 100*4900 = 0.
    ExpectedListing listing = {{"mov rax, qword " + a, {}}, {"mul qword " + b, {}}, {"mov qword " + r + ", rax", {}}};
    Append(listing, X87Quotient(a, b, m, q));
    Append(listing, {{"mov rax, qword " + m, {}}, {"mul qword " + q, {}}, {"sub qword " + r + ", rax", {}}});
    return listing;
}

}  // namespace

ExpectedListing ExpectedSetKernelFpuMode() {
    // FNINIT leaves the control word at 0x037F, and the OR makes it 0x0F7F: 64-bit precision and
    // rounding toward zero. FISTP therefore truncates the quotient instead of rounding it to
    // nearest.
    return {{"fninit", {}},
            {"fwait", {}},  // FSTCW is WAIT followed by FNSTCW
            {"fnstcw word FpuControlWord", {}},
            {"mov ax, word FpuControlWord", {}},
            {"or ax, 3840", {}},  // 0x0F00: precision and rounding control
            {"mov word FpuControlWord, ax", {}},
            {"fldcw word FpuControlWord", {}},
            {"ret", {}}};
}

ExpectedListing ExpectedShortKernel() {
    ExpectedListing listing = TimedRunPrologue();
    for (int set = 0; set < 3; ++set) {
        for (int lane = 0; lane < 2; ++lane) {
            Append(listing, ShortKernelProduct(Lane("A", set, lane), Lane("B", set, lane), Lane("M", set, lane),
                                               QuotientLane(set, lane), Lane("R", set, lane)));
        }
    }
    Append(listing, ShortKernelProduct("ScalarA", "ScalarB", "ScalarM", "ScalarQ", "ScalarR"));
    Append(listing, TimedRunEpilogue());
    return listing;
}

ExpectedListing ExpectedLongKernel() {
    ExpectedListing listing = TimedRunPrologue();
    Append(listing, X87QuotientOfSet(0, 0));                                              // step 1
    Append(listing, X87QuotientOfSet(0, 1));                                              // step 2
    // RDX:RAX carries this product until the DIV of step 10, so the steps between use x87 and SSE
    // instructions only.
    Append(listing, {{"mov rax, qword ScalarA", {}}, {"mul qword ScalarB", {}}});         // step 3
    // The quotient waits on the x87 stack while step 5 starts a packed product; step 6 stores it
    // before another quotient begins.
    Append(listing, X87QuotientHead(Lane("A", 1, 0), Lane("B", 1, 0), Lane("M", 1, 0)));  // step 4
    Append(listing, LowProductHead(Pair("A", 0), Pair("B", 0), kProduct));                // step 5
    listing.push_back(X87QuotientStore(QuotientLane(1, 0)));                              // step 6
    Append(listing, X87QuotientOfSet(1, 1));                                              // step 7
    Append(listing, X87QuotientOfSet(2, 0));                                              // step 8
    Append(listing, X87QuotientOfSet(2, 1));                                              // step 9
    // Divides the product of step 3 and leaves the remainder in RDX, which step 12 stores; 490000
    // / 100 leaves 0.
    listing.push_back({"div qword ScalarM", {}});                                         // step 10
    Append(listing, LowProductTail(kProduct));                                            // step 11
    listing.push_back({"mov qword ScalarR, rdx", {}});                                    // step 12
    Append(listing, RemainderPair(0));                                                    // steps 13-14
    Append(listing, LowProduct(Pair("A", 1), Pair("B", 1), kProduct));                    // step 15
    Append(listing, RemainderPair(1));                                                    // steps 16-17
    Append(listing, LowProduct(Pair("A", 2), Pair("B", 2), kProduct));                    // step 18
    Append(listing, RemainderPair(2));                                                    // steps 19-20
    Append(listing, TimedRunEpilogue());                                                  // step 21
    return listing;
}

namespace {

struct Routine {
    const char* name;
    ExpectedListing (*expected)();
};
const Routine kRoutines[] = {
    {"SetKernelFpuMode", ExpectedSetKernelFpuMode},
    {"RunShortKernel", ExpectedShortKernel},
    {"RunLongKernel", ExpectedLongKernel},
};

}  // namespace

bool DecodeKernelRoutine(const BinaryImage& image, const std::string& routine, std::vector<DecodedInstruction>& listing,
                         std::string& error) {
    // The block address is needed to name memory operands, so a missing block fails the call just
    // as a missing routine does. When both are missing, the error names the block.
    auto block = image.SymbolAddress("GlobalOperandBlock");
    auto entry = image.SymbolAddress(routine);
    if (!block || !entry) {
        error = "symbol " + std::string(block ? routine : "GlobalOperandBlock") + " not found";
        return false;
    }
    std::span<const std::uint8_t> code = image.BytesFrom(*entry);
    if (code.empty()) {
        error = routine + " has no bytes in the file";
        return false;
    }
    return DecodeRoutine(code, *entry, *block, listing, error);
}

std::vector<RoutineReport> CheckKernelInstructions(const BinaryImage& image) {
    std::vector<RoutineReport> reports;
    for (const Routine& routine : kRoutines) {
        RoutineReport report{routine.name, 0, {}};
        std::vector<DecodedInstruction> listing;
        std::string error;
        if (DecodeKernelRoutine(image, routine.name, listing, error)) {
            report.instructions = listing.size();
            report.problems = CompareListing(routine.expected(), listing);
        } else {
            // A routine that cannot be decoded still gets a report, with zero instructions and the
            // error as its problem, so it cannot pass for exact.
            report.problems.push_back(error);
        }
        reports.push_back(std::move(report));
    }
    return reports;
}
