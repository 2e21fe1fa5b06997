#!/usr/bin/env bash
# Writes seed calls for the pattern fuzz target into the folder $1: a byte choosing the function, then the subject,
# the pattern and the replacement, each ended by a 0xFF byte.
set -euo pipefail
out=$(realpath "$1")
seed() { printf "$2"'\xff'"$3"'\xff'"$4" > "$out/$1"; }
seed find-word '\x00' 'door_left_01 hinge=left' 'left' ''
seed find-plain '\x01' 'a.b(c)' '.(' ''
seed match-captures '\x02' 'speed = 42' '^(%%w+)%%s*=%%s*(%%d+)$' ''
seed gmatch-fields '\x03' '1.5,2.5,,3' '[^,]+' ''
seed gsub-string '\x04' 'hello world' '(o)(%%w*)' '%%2<%%1>%%0'
seed gsub-count '\x45' 'aaaa' 'a' 'b'
seed gsub-function '\x06' 'key=val, k2=v2' '(%%w+)=(%%w+)' ''
seed gsub-table '\x36' 'a b c ab' '%%a+' ''
seed frontier-balance '\x02' 'THE (quick) fox' '%%f[%%a]%%a+%%s*%%b()' ''
seed back-reference '\x0a' 'abcabc xyzxyz' '(%%a+)%%1' ''
seed malformed '\x02' 'abc' '[a%%' ''
seed anchored-gsub '\x04' 'abc' '^%%a-$' 'x'
