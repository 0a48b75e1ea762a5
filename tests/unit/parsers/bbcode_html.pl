#!/usr/bin/perl
# BBCode as a forum shows it: reads BBCode in UTF-8 from standard input and
# writes the HTML that Parse::BBCode (Debian's libparse-bbcode-perl, a BBCode
# parser of the kind forums use) renders of it with its default tags.
use strict;
use warnings;
use Parse::BBCode;

binmode STDIN, ':encoding(UTF-8)';
binmode STDOUT, ':encoding(UTF-8)';
local $/;
my $bbcode = <STDIN>;
print Parse::BBCode->new()->render($bbcode);
