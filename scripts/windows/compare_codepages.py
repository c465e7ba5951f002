# Compares the outputs of codepage_probe: glibc iconv or this program on Linux against Windows.
# Run from the folder holding linux-iconv.txt, linux-program.txt and windows.txt; argument 1: iconv
# or program; argument 2: how many examples to print per kind of difference.
import sys, collections
def load(p):
    d = {}
    for line in open(p, encoding='utf-8'):
        k, v = line.rstrip('\n').split('\t')
        d[k] = v
    return d
ic, pg = load('linux-iconv.txt'), load('linux-program.txt')
names = {932:'SHIFT_JIS',936:'GB2312',950:'BIG5',949:'EUC-KR',1361:'JOHAB',10000:'MACINTOSH',10079:'MAC-IS',10029:'MAC-CENTRALEUROPE',10007:'MAC-CYRILLIC',10001:'SHIFT_JIS+Apple',10002:'BIG5+Apple',10003:'EUC-KR+Apple',10008:'GB2312+Apple'}
mode = sys.argv[1]  # iconv | program | both
ref = ic if mode == 'iconv' else pg
win = load('windows-program.txt' if mode == 'both' else 'windows.txt')
groups = collections.defaultdict(list)
for k, w in win.items():
    r = ref[k]
    wv = w.split('{')[0]
    if r == wv or (r == 'NONE' and wv == 'ERR'): continue
    kind, cp, key = k.split(' ')
    cp = int(cp)
    if kind == 'D':
        n = len(key)//2
        # the class of the difference
        if wv.startswith('ERR'): cls = 'win invalid, linux reads'
        elif r in ('ERR','NONE'): cls = 'win reads, linux invalid'
        elif 'U+FFFD' in r: cls = 'win reads, linux U+FFFD'
        else: cls = 'both read, differ'
        groups[(cp, kind, n, cls)].append((key, r, w))
    else:
        if wv.startswith('ERR'): cls = 'win cannot write, linux writes'
        elif r == 'ERR': cls = 'win writes, linux cannot'
        else: cls = 'both write, differ'
        groups[(cp, kind, 1, cls)].append((key, r, w))
for (cp, kind, n, cls), items in sorted(groups.items()):
    what = {'D': f'decode {n}-byte', 'E': 'encode'}[kind]
    print(f'{names[cp]} ({cp}) | {what} | {cls} | {len(items)}')
    for key, r, w in items[:int(sys.argv[2]) if len(sys.argv) > 2 else 6]:
        print(f'    {key}: linux={r}  windows={w}')
