#!/usr/bin/perl
# What a user would otherwise write: each METAR line decoded by Debian's
# Geo::METAR (libgeo-metar-perl) into a CSV row of the columns it knows.
# Reads message lines on stdin, the service's "AAAAMMDDhhmm - " prefix
# before the report.
use strict;
use warnings;
use Geo::METAR;

while (my $line = <STDIN>) {
    chomp $line;
    $line =~ s/^\d{12} - //;
    my $m = Geo::METAR->new;
    $m->metar($line);
    print join(',', map { defined $_ ? $_ : '' }
                   $m->{SITE}, $m->{DATE}, $m->{TIME}, $m->{WIND_DIR_DEG}, $m->{WIND_KTS},
                   $m->{WIND_GUST_KTS}, $m->{VISIBILITY}, $m->{TEMP_C}, $m->{DEW_C},
                   $m->{pressure}), "\n";
}
