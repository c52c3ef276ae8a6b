# Reads an x86-64 disassembly (objdump -d --no-show-raw-insn -C) and prints each function that
# uses an instruction above the baseline (SSE2), with the first such instruction: registers of
# AVX and AVX-512, VEX and EVEX encodings, SSSE3, SSE4, POPCNT, LZCNT, BMI, BMI2, AES and
# PCLMULQDQ. Not TZCNT: compilers write a count of trailing zeros as "rep bsf", which objdump
# names tzcnt and which a processor without BMI runs as bsf.
/^[0-9a-f]+ <.*>:$/ {
  name = $0
  sub(/^[0-9a-f]+ </, "", name)
  sub(/>:$/, "", name)
  reported = 0
  next
}
/^ +[0-9a-f]+:\t/ && !reported {
  split($0, parts, "\t")
  insn = parts[2]
  mnemonic = insn
  sub(/ .*/, "", mnemonic)
  if (insn ~ /%[yz]mm|%k[0-7]/ ||
      mnemonic ~ /^v(p|mov|zero|insert|extract|broadcast|perm|shuf|unpck|and|or|xor|add|sub|mul|div|max|min|cmp|blend|test|cvt|fm|fnm|sqrt|rcp|rsqrt|gather|scatter|compress|expand|pack|align|dbpsadbw|round)/ ||
      mnemonic ~ /^(pshufb|palignr|pabs[bwd]|phadd|phsub|pmaddubsw|pmulhrsw|psign[bwd])$/ ||
      mnemonic ~ /^(pblendvb|pblendw|blendv?p[sd]|pmins[bd]|pmaxs[bd]|pminu[wd]|pmaxu[wd]|pmulld|pmuldq|ptest|pextr[bdq]|pinsr[bdq]|pmov[sz]x|pcmpeqq|pcmpgtq|packusdw|round[ps][sd]|dpp[sd]|insertps|extractps|mpsadbw|phminposuw|movntdqa|pcmp[ei]str[im]|crc32)/ ||
      mnemonic ~ /^(popcnt|lzcnt|andn|bextr|blsi|blsmsk|blsr|bzhi|pdep|pext|rorx|sarx|shlx|shrx|mulx|aes|pclmul)/) {
    print name ": " insn
    reported = 1
  }
}
