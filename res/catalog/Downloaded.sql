-- Finished downloads; starts empty.
create table t_item (
  iname text,
  fid integer,
  idescribe text,
  author text,
  thumb integer,
  download text,
  duration text,
  path text,
  sname text,
  url text
);
